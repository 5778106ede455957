#!/usr/bin/python3
"""Draws the schematic pictures of the help pages as PNG files into this folder.

Run it again after a change: /usr/bin/python3 make_images.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class Canvas:
    def __init__(self, width, height, colour):
        self.width = width
        self.height = height
        self.pixels = [[colour] * width for _ in range(height)]

    def rect(self, x, y, w, h, colour):
        for yy in range(max(0, y), min(self.height, y + h)):
            row = self.pixels[yy]
            for xx in range(max(0, x), min(self.width, x + w)):
                row[xx] = colour

    def frame(self, x, y, w, h, colour, thickness=1):
        self.rect(x, y, w, thickness, colour)
        self.rect(x, y + h - thickness, w, thickness, colour)
        self.rect(x, y, thickness, h, colour)
        self.rect(x + w - thickness, y, thickness, h, colour)

    def circle(self, cx, cy, r, colour):
        for yy in range(cy - r, cy + r + 1):
            for xx in range(cx - r, cx + r + 1):
                if 0 <= xx < self.width and 0 <= yy < self.height and (xx - cx) ** 2 + (yy - cy) ** 2 <= r * r:
                    self.pixels[yy][xx] = colour

    def triangle(self, points, colour):
        (x1, y1), (x2, y2), (x3, y3) = points

        def side(ax, ay, bx, by, px, py):
            return (bx - ax) * (py - ay) - (by - ay) * (px - ax)

        for yy in range(min(y1, y2, y3), max(y1, y2, y3) + 1):
            for xx in range(min(x1, x2, x3), max(x1, x2, x3) + 1):
                a = side(x1, y1, x2, y2, xx, yy)
                b = side(x2, y2, x3, y3, xx, yy)
                c = side(x3, y3, x1, y1, xx, yy)
                if (a >= 0 and b >= 0 and c >= 0) or (a <= 0 and b <= 0 and c <= 0):
                    if 0 <= xx < self.width and 0 <= yy < self.height:
                        self.pixels[yy][xx] = colour

    def save(self, name):
        raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in self.pixels)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9))
        png += chunk(b"IEND", b"")
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(png)


WHITE = (255, 255, 255)
GREY = (200, 200, 200)
DARK = (90, 90, 90)
BLUE = (47, 111, 179)
GREEN = (60, 140, 60)
RED = (179, 58, 47)
TEXT = (150, 150, 150)


def help_window():
    c = Canvas(390, 140, GREY)
    c.frame(0, 0, 390, 140, DARK)
    c.rect(1, 1, 388, 100, WHITE)
    for i in range(5):
        c.rect(20, 15 + i * 16, 250 - i * 30, 6, TEXT)
    for i, colour in enumerate((BLUE, GREEN, BLUE, RED)):
        c.circle(120 + i * 50, 120, 15, colour)
    c.triangle(((126, 110), (112, 120), (126, 130)), WHITE)
    c.triangle(((211, 110), (225, 120), (211, 130)), WHITE)
    c.triangle(((160, 121), (170, 110), (180, 121)), WHITE)
    c.rect(164, 120, 12, 8, WHITE)
    for d in range(-7, 8):
        for t in range(-1, 2):
            c.rect(270 + d + t, 120 + d, 1, 1, WHITE)
            c.rect(270 + d + t, 120 - d, 1, 1, WHITE)
    c.save("hilfefenster.png")


def pairing():
    c = Canvas(360, 150, WHITE)
    for x in (10, 220):
        c.rect(x, 10, 130, 130, (245, 245, 245))
        c.frame(x, 10, 130, 130, DARK)
        for i in range(6):
            c.rect(x + 10, 22 + i * 18, 80 + (i * 13) % 30, 6, TEXT)
    c.rect(10 + 1, 37, 128, 14, (200, 220, 245))
    c.rect(220 + 1, 55, 128, 14, (200, 220, 245))
    c.rect(160, 62, 28, 8, BLUE)
    c.triangle(((158, 56), (158, 76), (146, 66)), BLUE)
    c.rect(160, 86, 28, 8, GREEN)
    c.triangle(((188, 80), (188, 100), (200, 90)), GREEN)
    c.save("zuordnung.png")


if __name__ == "__main__":
    help_window()
    pairing()
