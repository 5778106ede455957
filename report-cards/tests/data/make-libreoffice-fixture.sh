#!/bin/sh
# Converts the flat report template into the .odt the command-line test merges, with its
# fields as LibreOffice writes them, and a twin whose footer reads "Seite x von N"
# (zeugnis-seitenzahl.odt). Run once after changing the .fodt and commit the results.
set -e
cd "$(dirname "$0")"
profile=$(mktemp -d)
twin=$(mktemp -d)
soffice -env:UserInstallation=file://"$profile" --headless --convert-to odt zeugnis-libreoffice.fodt
sed 's|</text:page-number></text:p></style:footer>|</text:page-number> von <text:page-count>1</text:page-count></text:p></style:footer>|' \
    zeugnis-libreoffice.fodt >"$twin/zeugnis-seitenzahl.fodt"
grep -q '<text:page-count>' "$twin/zeugnis-seitenzahl.fodt"
soffice -env:UserInstallation=file://"$profile" --headless --convert-to odt --outdir . "$twin/zeugnis-seitenzahl.fodt"
rm -rf "$profile" "$twin"
