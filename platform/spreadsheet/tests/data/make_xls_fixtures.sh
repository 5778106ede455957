#!/usr/bin/env bash
# Makes libreoffice-values.xls, the .xls test workbook of formula results, booleans, error
# values, number formats, a hidden sheet and the active tab: openpyxl writes the source, and
# LibreOffice computes its formulas and saves it as Excel 97 (LibreOffice writes no Excel 95 files;
# those are made by the tests' own writer).
# Needs /usr/bin/python3 with openpyxl and LibreOffice (soffice); the tests need neither.
set -euo pipefail
cd "$(dirname "$0")"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
/usr/bin/python3 make_xls_fixtures.py "$out/xls-source.xlsx"
profile="file://$out/profile"
soffice -env:UserInstallation="$profile" --headless --convert-to 'xls:MS Excel 97' --outdir "$out" \
    "$out/xls-source.xlsx" >/dev/null
mv "$out/xls-source.xls" libreoffice-values.xls
