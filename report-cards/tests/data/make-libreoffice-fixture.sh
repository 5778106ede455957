#!/bin/sh
# Converts the flat report template into the .odt the command-line test merges, with its
# fields as LibreOffice writes them. Run once after changing the .fodt and commit the result.
set -e
cd "$(dirname "$0")"
profile=$(mktemp -d)
soffice -env:UserInstallation=file://"$profile" --headless --convert-to odt zeugnis-libreoffice.fodt
rm -rf "$profile"
