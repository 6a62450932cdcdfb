#!/usr/bin/env python3
"""Writes the discovery dialog's pictures as 24-bit BMP files (run by hand when they change)."""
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

TEAL = (0, 128, 128)  # the small icons' transparent colour
MAGENTA = (255, 0, 255)  # the animation's transparent colour

def icons(x, y):
    # Four 16x16 images: 0 and 1 unused, 2 a PC (grey screen), 3 a device (blue box).
    i, px = divmod(x, 16)
    if i == 2 and 2 <= px <= 13 and 2 <= y <= 10: return (96, 96, 96) if px in (2, 13) or y in (2, 10) else (200, 220, 255)
    if i == 2 and 6 <= px <= 9 and 11 <= y <= 13: return (96, 96, 96)
    if i == 3 and 2 <= px <= 13 and 4 <= y <= 13: return (0, 0, 160) if px in (2, 13) or y in (4, 13) else (80, 120, 220)
    if i == 3 and 4 <= px <= 11 and 1 <= y <= 3: return (230, 230, 230)
    return TEAL

def frames(x, y):
    # Seven 31x31 frames: 0 unused, 1 idle, 2 to 6 a dot going round.
    import math
    i, px = divmod(x, 31)
    cx, cy = 15, 15
    d = math.hypot(px - cx, y - cy)
    if 12 <= d <= 14: return (0, 0, 128)
    if i >= 2:
        a = (i - 2) * 2 * math.pi / 5
        if math.hypot(px - (cx + 8 * math.cos(a)), y - (cy + 8 * math.sin(a))) <= 3: return (220, 0, 0)
    return MAGENTA

def arrow(down):
    def f(x, y):
        yy = y if down else 15 - y
        if 5 <= yy <= 10 and abs(x - 7.5) <= (10 - yy) * 0.8: return (0, 0, 0)
        return (192, 192, 192)
    return f

bmp("devices.bmp", 64, 16, icons)
bmp("searching.bmp", 217, 31, frames)
bmp("unfold.bmp", 16, 16, arrow(True))
bmp("fold.bmp", 16, 16, arrow(False))
