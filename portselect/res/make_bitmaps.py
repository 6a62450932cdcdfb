#!/usr/bin/env python3
"""Writes the port page's banner (1013) and separator line (1006) as 24-bit BMP files (run by hand when they change)."""
import struct


def bmp(path, w, h, pixel):
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for x in range(w):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        data += line + b"\0" * (row - len(line))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    open(path, "wb").write(head + info + data)


def banner(x, y):
    # White behind the title and subtitle; a printer mark at the right; a blue rule at the bottom.
    if y >= 54:
        return (0, 70, 160)
    if 470 <= x <= 505 and 14 <= y <= 40:
        if 16 <= y <= 22 and 476 <= x <= 499:
            return (255, 255, 255)
        return (60, 90, 150) if y < 34 else (120, 140, 190)
    return (255, 255, 255)


def separator(x, y):
    return (128, 128, 128) if y == 0 else (255, 255, 255)


bmp("banner.bmp", 520, 57, banner)
bmp("separator.bmp", 520, 2, separator)
