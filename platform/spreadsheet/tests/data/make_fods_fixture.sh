#!/usr/bin/env bash
# Makes libreoffice-values.fods, the flat OpenDocument spreadsheet of the value tests:
# LibreOffice saves libreoffice-values.ods (made by make_fixtures.sh) as one XML file.
# Needs LibreOffice (soffice); the tests do not.
set -euo pipefail
cd "$(dirname "$0")"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
profile="file://$out/profile"
soffice -env:UserInstallation="$profile" --headless --convert-to fods --outdir "$out" \
    libreoffice-values.ods >/dev/null
mv "$out/libreoffice-values.fods" libreoffice-values.fods
