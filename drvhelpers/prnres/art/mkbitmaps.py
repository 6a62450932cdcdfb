#!/usr/bin/env python3
"""Draws the resource library's pictures from their description (bitmaps.txt).

    mkbitmaps.py bitmaps.txt OUTDIR

Writes OUTDIR/<id>.bmp (uncompressed device-independent bitmaps) and OUTDIR/bitmaps.rc, the
script lines that compile them in. A description error names the line and ends with status 1.
"""
import os
import struct
import sys

# Digits 3 x 5, one string of rows per digit ('#' drawn).
DIGITS = {
    '0': ['###', '#.#', '#.#', '#.#', '###'], '1': ['.#.', '##.', '.#.', '.#.', '###'],
    '2': ['###', '..#', '###', '#..', '###'], '3': ['###', '..#', '.##', '..#', '###'],
    '4': ['#.#', '#.#', '###', '..#', '..#'], '5': ['###', '#..', '###', '..#', '###'],
    '6': ['###', '#..', '###', '#.#', '###'], '7': ['###', '..#', '.#.', '.#.', '.#.'],
    '8': ['###', '#.#', '###', '#.#', '###'], '9': ['###', '#.#', '###', '..#', '###'],
}

# The first colours of every palette (index 0 is the picture's ground).
BASE = [None, (254, 0, 0), (0, 0, 0), (255, 255, 255), (64, 64, 64), (128, 128, 128), (0, 0, 255),
        (0, 160, 0), (255, 255, 0), (0, 255, 255), (255, 0, 255), (0, 0, 128), (0, 96, 0),
        (255, 128, 0), (128, 0, 128), (192, 192, 192)]
INK, WHITE, ACCENT = 2, 3, 1
FILLS = [6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 4, 5]


class DescriptionError(Exception):
    pass


def palette(ground, bits):
    base = [ground] + BASE[1:]
    # Keep every drawing colour distinct from the ground, so the ground alone is what a mask
    # or a flood fill finds.
    base = [base[0]] + [c if c != ground else (c[0] ^ 1, c[1], c[2]) for c in base[1:]]
    if bits == 4:
        return base
    ramp = [(v, v, (v + 40) % 256) for v in range(16, 256)]
    return base + ramp[:256 - len(base)]


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(y0, 0), min(y1, self.h)):
            for x in range(max(x0, 0), min(x1, self.w)):
                self.px[y][x] = c

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1):
            self.put(x, y0, c)
            self.put(x, y1 - 1, c)
        for y in range(y0, y1):
            self.put(x0, y, c)
            self.put(x1 - 1, y, c)

    def text(self, s, x0, y0, scale, c):
        for n, ch in enumerate(s):
            for r, row in enumerate(DIGITS[ch]):
                for k, cell in enumerate(row):
                    if cell == '#':
                        self.rect(x0 + (n * 4 + k) * scale, y0 + r * scale, x0 + (n * 4 + k + 1) * scale,
                                  y0 + (r + 1) * scale, c)

    def code(self, ident, x0, y0, per_row):
        """The id's 16 bits as ink and white pixels, per_row to a row."""
        for b in range(16):
            self.put(x0 + b % per_row, y0 + b // per_row, INK if ident >> (15 - b) & 1 else WHITE)


def label(cv, ident, x0, y0, x1, y1):
    """The id's digits, as large as fit in the box, and its pixel code under them."""
    s = str(ident)
    w, h = x1 - x0, y1 - y0
    scale = 1
    while (len(s) * 4 - 1) * (scale + 1) <= w and 5 * (scale + 1) + 3 <= h and scale < 4:
        scale += 1
    shown = s
    while shown and (len(shown) * 4 - 1) * scale > w:
        shown = shown[1:]
    if shown and 5 * scale + 3 <= h:
        cv.text(shown, x0 + (w - (len(shown) * 4 - 1) * scale) // 2, y0, scale, INK)
        ty = y0 + 5 * scale + 1
    else:
        ty = y0
    per_row = 16 if w >= 16 else 8
    if ty + 16 // per_row > y1:
        ty = y1 - 16 // per_row
    cv.code(ident, x0 + max(0, (w - per_row) // 2), max(ty, y0), per_row)


def draw(ident, w, h, content):
    cv = Canvas(w, h)
    fill = FILLS[ident % len(FILLS)]
    if content == 'empty':
        return cv
    if content == 'mark':
        cv.rect(w - 22, h - 22, w - 8, h - 8, fill)
        cv.frame(w - 22, h - 22, w - 8, h - 8, INK)
        label(cv, ident, 4, 4, w // 2, 30)
    elif content == 'icon':
        cv.rect(3, 3, w - 3, h - 3, WHITE)
        cv.frame(3, 3, w - 3, h - 3, ACCENT)
        cv.rect(6, h - 11, w - 6, h - 6, fill)
        label(cv, ident, 5, 5, w - 5, h - 11)
    elif content.startswith('strip:'):
        n = int(content[6:])
        step = w // n
        for k in range(n):
            x0 = k * step + 4
            cv.rect(x0, 4, x0 + step - 8, h - 4, FILLS[(ident + k) % len(FILLS)])
            cv.frame(x0, 4, x0 + step - 8, h - 4, INK)
        cv.rect(6, 6, step - 6, h - 6, WHITE)
        label(cv, ident, 7, 7, step - 7, h - 7)
    elif content == 'picture':
        m = 1 if min(w, h) < 24 else 2
        cv.rect(m, m, w - m, h - m, WHITE)
        cv.frame(m, m, w - m, h - m, fill)
        label(cv, ident, m + 1, m + 1, w - m - 1, h - m - 1)
    elif content == 'swatch':
        label(cv, ident, 1, 1, w - 1, h - 1)
    else:
        raise DescriptionError('unknown content ' + content)
    return cv


def write_bmp(path, cv, bits, colours):
    w, h = cv.w, cv.h
    stride = (w * bits + 31) // 32 * 4
    rows = []
    for y in range(h - 1, -1, -1):  # bottom-up
        line = cv.px[y]
        if bits == 24:
            data = b''.join(bytes((colours[c][2], colours[c][1], colours[c][0])) for c in line)
        elif bits == 8:
            data = bytes(line)
        else:
            data = bytes((line[x] << 4) | (line[x + 1] if x + 1 < w else 0) for x in range(0, w, 2))
        rows.append(data + b'\0' * (stride - len(data)))
    table = b'' if bits == 24 else b''.join(bytes((b, g, r, 0)) for r, g, b in colours)
    pixels = b''.join(rows)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 0, len(pixels), 2835, 2835,
                       0 if bits == 24 else len(colours), 0)
    offset = 14 + len(info) + len(table)
    head = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    with open(path, 'wb') as f:
        f.write(head + info + table + pixels)


def parse(path):
    groups = []
    for n, raw in enumerate(open(path, encoding='utf-8'), 1):
        line = raw.split('#', 1)[0].split()
        if not line:
            continue
        try:
            ids = line[0].split('-')
            first, last = int(ids[0]), int(ids[-1])
            w, h = (int(v) for v in line[1].split('x'))
            rest = line[2:]
            dw = dh = 0
            if rest[0] == 'step':
                dw, dh = (int(v) for v in rest[1].split(','))
                rest = rest[2:]
            bits, ground, content = int(rest[0]), rest[1], rest[2]
            colour = (int(ground[0:2], 16), int(ground[2:4], 16), int(ground[4:6], 16))
            if bits not in (4, 8, 24) or last < first or len(rest) != 3 or len(ground) != 6:
                raise ValueError
        except (ValueError, IndexError):
            raise DescriptionError(f'{path}:{n}: expected "ids size [step dw,dh] bits ground content"')
        groups.append((n, first, last, w, h, dw, dh, bits, colour, content))
    return groups


def main(argv):
    if len(argv) != 3:
        sys.stderr.write('usage: mkbitmaps.py bitmaps.txt OUTDIR\n')
        return 2
    try:
        groups = parse(argv[1])
        os.makedirs(argv[2], exist_ok=True)
        seen = set()
        script = ['// Written by mkbitmaps.py from bitmaps.txt; do not edit.']
        for n, first, last, w, h, dw, dh, bits, ground, content in groups:
            for k, ident in enumerate(range(first, last + 1)):
                if ident in seen:
                    raise DescriptionError(f'{argv[1]}:{n}: picture {ident} is described twice')
                seen.add(ident)
                cv = draw(ident, w + k * dw, h + k * dh, content)
                write_bmp(os.path.join(argv[2], f'{ident}.bmp'), cv, bits, palette(ground, bits))
                script.append(f'{ident} BITMAP "{ident}.bmp"')
        tmp = os.path.join(argv[2], 'bitmaps.rc.tmp')
        with open(tmp, 'w', encoding='utf-8') as f:
            f.write('\n'.join(script) + '\n')
        os.replace(tmp, os.path.join(argv[2], 'bitmaps.rc'))
    except DescriptionError as e:
        sys.stderr.write(f'mkbitmaps: {e}\n')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
