#!/bin/sh
# Converts the LibreOffice template source into the .docx that the tests merge, so that the
# tests see fields exactly as LibreOffice writes them. Run once after changing the .fodt and
# commit the result; the tests themselves never need LibreOffice.
set -e
cd "$(dirname "$0")"
profile=$(mktemp -d)
soffice -env:UserInstallation=file://"$profile" --headless --convert-to docx zeugnis-libreoffice.fodt
rm -rf "$profile"
