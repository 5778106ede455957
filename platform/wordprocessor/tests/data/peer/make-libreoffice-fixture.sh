#!/bin/sh
# Saves the LibreOffice template source as LibreOffice writes it: a Word document
# (peer-libreoffice.docx, its remark alone in a paragraph as a MERGEFIELD, its footer with PAGE
# and NUMPAGES) and a Writer template (peer-libreoffice.ott). Run once after changing the .fodt
# and commit the results; the tests themselves never need LibreOffice.
set -e
cd "$(dirname "$0")"
profile=$(mktemp -d)
soffice -env:UserInstallation=file://"$profile" --headless --convert-to docx peer-libreoffice.fodt
soffice -env:UserInstallation=file://"$profile" --headless --convert-to ott peer-libreoffice.fodt
rm -rf "$profile"
