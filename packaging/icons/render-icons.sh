#!/usr/bin/env bash
# Renders the PNG sizes of the icon from tavikorellan.svg (rsvg-convert from librsvg2-bin).
# The PNGs are committed beside it; run this again after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" --format png tavikorellan.svg --output "tavikorellan-$size.png"
done
