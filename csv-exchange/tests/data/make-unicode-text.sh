#!/usr/bin/env bash
# Makes unicode-text.txt, the "Unicode-Text" a spreadsheet program saves (UTF-16 little endian
# with byte-order mark, tab-separated), from unicode-text-quelle.csv with LibreOffice Calc.
# Run once; the result is committed beside this script.
#   bash csv-exchange/tests/data/make-unicode-text.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/unicode-text-quelle.csv" "$work/unicode-text.csv"
# Read as ";"-separated UTF-8 (76), written with tabs (9), double quotes (34) and the
# character set "Unicode" (65535), which is UTF-16 with byte-order mark.
soffice -env:UserInstallation="file://$work/profile" --headless \
    --infilter="CSV:59,34,76,1" \
    --convert-to 'txt:Text - txt - csv (StarCalc):9,34,65535' \
    --outdir "$work/out" "$work/unicode-text.csv" >/dev/null
cp "$work/out/unicode-text.txt" "$here/unicode-text.txt"
