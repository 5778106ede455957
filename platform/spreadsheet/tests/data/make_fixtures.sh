#!/usr/bin/env bash
# Makes every committed test workbook of the spreadsheet engine. Needs /usr/bin/python3 with
# openpyxl and LibreOffice (soffice) for the copies a spreadsheet program writes.
set -euo pipefail
cd "$(dirname "$0")"
/usr/bin/python3 make_fixtures.py
/usr/bin/python3 make_value_fixtures.py
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
profile="file://$out/profile"
convert() { # source format outname
    soffice -env:UserInstallation="$profile" --headless --convert-to "$2" --outdir "$out" "$1" >/dev/null
    mv "$out/${1%.*}.${2%%:*}" "$3"
}
convert source-simple.xlsx xlsx libreoffice.xlsx
convert source-simple.xlsx 'xls:MS Excel 97' libreoffice.xls
convert source-simple.xlsx ods libreoffice.ods
# The workbook with a chart sheet as .xls (LibreOffice puts the chart on a worksheet of its own).
convert openpyxl.xlsx 'xls:MS Excel 97' libreoffice-chart.xls
# Formulas with a number, a text and an error result, booleans, a zero-padded postal code, a
# date, a duration, a hidden first table and an empty row, as LibreOffice writes them.
convert values-source.fods xlsx libreoffice-values.xlsx
convert values-source.fods ods libreoffice-values.ods
rm -f source-simple.xlsx values-source.fods .~lock.*#
