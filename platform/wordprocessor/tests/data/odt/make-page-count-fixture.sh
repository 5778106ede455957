#!/bin/sh
# Saves the page-count template source as LibreOffice writes it, as a text (seitenzahl.odt) and as
# a Writer template (seitenzahl.ott). Run once after changing the .fodt and commit the results.
set -e
cd "$(dirname "$0")"
profile=$(mktemp -d)
soffice -env:UserInstallation=file://"$profile" --headless --convert-to odt seitenzahl.fodt
soffice -env:UserInstallation=file://"$profile" --headless --convert-to ott seitenzahl.fodt
rm -rf "$profile"
