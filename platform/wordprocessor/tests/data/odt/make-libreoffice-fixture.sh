#!/bin/sh
# Converts the flat template source into the .odt the tests merge, so that they see the fields
# exactly as LibreOffice writes them. Run once after changing the .fodt and commit the result.
set -e
cd "$(dirname "$0")"
profile=$(mktemp -d)
soffice -env:UserInstallation=file://"$profile" --headless --convert-to odt zeugnis-odt.fodt
rm -rf "$profile"
