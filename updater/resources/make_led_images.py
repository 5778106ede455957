#!/usr/bin/python3
"""Draws the six lamp images of the LED control as 4-bit bitmaps with the standard
16-colour palette. Run it from this folder; the images are committed beside it."""
import struct

# The standard 16-colour palette in its usual order (r, g, b).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, SILVER, GREY, LIME, WHITE = 0, 7, 8, 10, 15


def write_bmp(path, pixels):
    height = len(pixels)
    width = len(pixels[0])
    row_bytes = ((width + 1) // 2 + 3) // 4 * 4
    data = bytearray()
    for row in reversed(pixels):  # bottom-up
        line = bytearray()
        for x in range(0, width, 2):
            hi = row[x]
            lo = row[x + 1] if x + 1 < width else 0
            line.append((hi << 4) | lo)
        line.extend(b"\0" * (row_bytes - len(line)))
        data.extend(line)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(data), 2835, 2835, 16, 16)
    with open(path, "wb") as f:
        f.write(header + info + palette + data)


def rectangular(width, height):
    px = [[LIME] * width for _ in range(height)]
    for y in range(height):
        for x in range(width):
            ring = min(x, y, width - 1 - x, height - 1 - y)
            if ring == 0:  # raised edge: light from the upper left
                px[y][x] = WHITE if (x == 0 or y == 0) and x < width - 1 and y < height - 1 else GREY
            elif ring == 1:
                px[y][x] = BLACK
            elif ring == 2:
                px[y][x] = SILVER
    # highlight near the upper left of the lamp
    for (x, y) in [(3, 3), (4, 3), (3, 4)]:
        px[y][x] = WHITE
    return px


def round_lamp(size):
    px = [[SILVER] * size for _ in range(size)]
    c = (size - 1) / 2.0
    outer = size / 2.0
    for y in range(size):
        for x in range(size):
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            if d <= outer - 3.0:
                px[y][x] = LIME
            elif d <= outer - 2.0:
                px[y][x] = SILVER
            elif d <= outer - 1.0:
                px[y][x] = BLACK
            elif d <= outer:
                px[y][x] = WHITE if (x - c) + (y - c) < 0 else GREY
    hx = int(c - outer / 2.5)
    for (x, y) in [(hx, hx), (hx + 1, hx), (hx, hx + 1)]:
        px[y][x] = WHITE
    return px


def main():
    images = {
        "ALEDSM": round_lamp(16),
        "ALEDLG": round_lamp(22),
        "ALEDSQSM": rectangular(16, 16),
        "ALEDSQLG": rectangular(22, 22),
        "ALEDVT": rectangular(14, 22),
        "ALEDHZ": rectangular(22, 14),
    }
    for name, px in images.items():
        h, w = len(px), len(px[0])
        assert px[h // 2][w // 2] == LIME, name
        write_bmp(name + ".bmp", px)


if __name__ == "__main__":
    main()
