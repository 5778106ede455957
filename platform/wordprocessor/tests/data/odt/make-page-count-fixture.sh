#!/bin/sh
# Saves the page-count template sources as LibreOffice writes them: a text (seitenzahl.odt), the
# same as a Writer template (seitenzahl.ott), and a text whose first page has a footer of its own
# followed by the usual page style (seitenzahl-erste-seite.odt), and a text whose reports begin
# with a table (seitenzahl-tabelle.odt). Run once after changing a .fodt and commit the results.
set -e
cd "$(dirname "$0")"
profile=$(mktemp -d)
soffice -env:UserInstallation=file://"$profile" --headless --convert-to odt seitenzahl.fodt
soffice -env:UserInstallation=file://"$profile" --headless --convert-to ott seitenzahl.fodt
soffice -env:UserInstallation=file://"$profile" --headless --convert-to odt seitenzahl-erste-seite.fodt
soffice -env:UserInstallation=file://"$profile" --headless --convert-to odt seitenzahl-tabelle.fodt
rm -rf "$profile"
