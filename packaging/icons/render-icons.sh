#!/usr/bin/env bash
# Renders the PNG sizes of the icon from tavikorellan.svg (rsvg-convert from librsvg2-bin).
# The PNGs are committed beside it; run this again after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" --format png tavikorellan.svg --output "tavikorellan-$size.png"
done
# The Windows icon (setup program, start-menu entries): the sizes Windows asks for, each stored as
# PNG inside the .ico, which Windows reads since Vista.
/usr/bin/python3 - tavikorellan.ico 16 24 32 48 64 256 <<'PY'
import struct, sys
out, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]
images = [open(f"tavikorellan-{s}.png", "rb").read() for s in sizes]
offset = 6 + 16 * len(images)
header = struct.pack("<HHH", 0, 1, len(images))
entries = b""
for size, data in zip(sizes, images):
    edge = 0 if size >= 256 else size
    entries += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open(out, "wb") as f:
    f.write(header + entries + b"".join(images))
PY
