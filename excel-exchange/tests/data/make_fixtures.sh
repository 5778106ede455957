#!/bin/sh
# Makes the import fixtures once; the results are committed. Needs /usr/bin/python3 with openpyxl
# and LibreOffice (soffice) for the .xlsx/.xls/.ods that a spreadsheet program writes. The .xls
# is made from the workbook without its chart sheet, so it reads without LibreOffice. The
# klasse-libreoffice.* workbooks carry the formula results LibreOffice computed.
set -eu
cd "$(dirname "$0")"
/usr/bin/python3 make_fixtures.py schueler-openpyxl.xlsx
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 make_fixtures.py --no-chart "$tmp/schueler-ohne-diagramm.xlsx"
convert() { # source format target
    soffice --headless -env:UserInstallation=file://$tmp/profile --convert-to "$2" --outdir "$tmp" "$1" >/dev/null 2>&1
    cp "$tmp/$(basename "${1%.*}").$2" "$3"
}
convert schueler-openpyxl.xlsx xlsx schueler-libreoffice.xlsx
convert schueler-openpyxl.xlsx ods schueler-libreoffice.ods
convert "$tmp/schueler-ohne-diagramm.xlsx" xls schueler-libreoffice.xls
mkdir "$tmp/quelle"
/usr/bin/python3 make_fixtures.py --klasse "$tmp/quelle/klasse.xlsx"
convert "$tmp/quelle/klasse.xlsx" xlsx klasse-libreoffice.xlsx
convert "$tmp/quelle/klasse.xlsx" ods klasse-libreoffice.ods
convert "$tmp/quelle/klasse.xlsx" xls klasse-libreoffice.xls
