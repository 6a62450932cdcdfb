#!/usr/bin/env python3
"""Draws the resource library's pictures from their description (bitmaps.txt).

    mkbitmaps.py bitmaps.txt OUTDIR [PICTURE_TABLE]

Writes OUTDIR/<id>.bmp (uncompressed device-independent bitmaps) and OUTDIR/bitmaps.rc, the
script lines that compile them in. PICTURE_TABLE is the preview's table of picture names (a C++
source with its runs of ids and its names in order); the "layout" pictures are drawn from their
names. A description error names the line and ends with status 1.
"""
import os
import re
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


def read_names(path):
    """id -> picture name, from the preview's table: its runs {first id, count}, then its names."""
    src = open(path, encoding='utf-8').read()
    at = src.index('kNames')
    runs = [(int(a), int(b)) for a, b in re.findall(r'\{(\d+), (\d+)\}', src[src.index('kRuns'):at])]
    names = re.findall(r'u"(IDB_[A-Z0-9_]*)"', src[at:])
    if sum(n for _, n in runs) != len(names):
        raise DescriptionError(f'{path}: the runs of the picture table do not match its names')
    table, k = {}, 0
    for first, count in runs:
        for i in range(count):
            table[first + i] = names[k]
            k += 1
    return table


# Colours of the layout pictures: the page, its frame, and what stands on it.
PAPER, FRAME, BIND = WHITE, INK, 6
EXTRA = {'COVER': 6, 'BACK_COVER': 7, 'INSERT': 8, 'INTERLEAVE': 13, 'TAB': 10, 'BASE': 9}
GREYS = {3: 15, 15: 5, 6: 4, 7: 5, 8: 15, 9: 15, 10: 5, 11: 4, 12: 5, 13: 15, 14: 4}
GRIDS = {2: (2, 1), 4: (2, 2), 6: (3, 2), 8: (4, 2), 9: (3, 3), 16: (4, 4)}  # columns x rows, wide sheet


class Sheet:
    """The sheet's place in a picture: portrait taller than wide, landscape wider than tall."""

    def __init__(self, w, h, portrait, shrink=0):
        m = 2 + shrink
        if portrait:
            self.h = h - 2 * m
            self.w = min(w - 2 * m, self.h * 3 // 4)
        else:
            self.w = w - 2 * m
            self.h = min(h - 2 * m, self.w * 3 // 4)
        self.x, self.y = m, m

    def box(self):
        return self.x, self.y, self.x + self.w, self.y + self.h

    def cells(self, n, order):
        """The small pages of n to a sheet, in reading order of `order`."""
        cols, rows = GRIDS[n]
        if self.h > self.w:
            cols, rows = rows, cols
        cw, ch = self.w // cols, self.h // rows
        at = [(c, r) for r in range(rows) for c in range(cols)]
        if 'COLUM' in order:
            at = [(c, r) for c in range(cols) for r in range(rows)]
        if 'RIGHT_TO_LEFT' in order:
            # A single column of pages is read from the bottom up.
            at = [(c, rows - 1 - r) for c, r in at] if cols == 1 else [(cols - 1 - c, r) for c, r in at]
        return [(self.x + c * cw + 1, self.y + r * ch + 1, self.x + (c + 1) * cw - 1, self.y + (r + 1) * ch - 1)
                for c, r in at]


def page(cv, x0, y0, x1, y1, colour=PAPER, lines=True):
    cv.rect(x0, y0, x1, y1, colour)
    cv.frame(x0, y0, x1, y1, FRAME)
    if lines:
        for y in range(y0 + 3, y1 - 3, 3):
            cv.rect(x0 + 2, y, x1 - 2 - (y % 2) * (x1 - x0) // 4, y + 1, 15)


def number(cv, n, x0, y0, x1, y1):
    s = str(n)
    if (len(s) * 4 - 1) <= x1 - x0 - 2 and 5 <= y1 - y0 - 2:
        cv.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, PAPER)
        cv.text(s, x0 + (x1 - x0 - len(s) * 4 + 1) // 2, y0 + (y1 - y0 - 5) // 2, 1, INK)
    else:
        for k in range(min(n, (x1 - x0 - 2) // 2)):
            cv.put(x0 + 1 + 2 * k, y0 + 1, INK)


def binding(cv, sh, name):
    x0, y0, x1, y1 = sh.box()
    if 'OPEN_TO_LEFT' in name:
        cv.rect(x0, y0, x0 + 2, y1, BIND)
    elif 'OPEN_TO_TOP' in name:
        cv.rect(x0, y0, x1, y0 + 2, BIND)


def staple(cv, sh, pos):
    x0, y0, x1, y1 = sh.box()
    mx, my = (x0 + x1) // 2, (y0 + y1) // 2
    bar = max(3, sh.w // 6)
    if pos.startswith('UPPER_LEFT'):
        for k in range(bar):
            cv.rect(x0 + 2 + k, y0 + 2 + bar - k, x0 + 4 + k, y0 + 4 + bar - k, INK)
    elif pos.startswith('UPPER_RIGHT'):
        for k in range(bar):
            cv.rect(x1 - 4 - k, y0 + 2 + bar - k, x1 - 2 - k, y0 + 4 + bar - k, INK)
    elif pos == 'CENTER_TOP_OPEN_TO_LEFT':
        cv.rect(x0 + 2, my - bar // 2, x0 + 4, my + bar // 2 + 1, INK)
    elif pos == 'CENTER_DOUBLE_OPEN_TO_LEFT' or pos == 'CENTER_DOUBLE':
        for yy in ((y0 + my) // 2, (my + y1) // 2):
            cv.rect(x0 + 2, yy - bar // 2, x0 + 4, yy + bar // 2 + 1, INK)
    elif pos.startswith('CENTER_TOP') or pos == 'CENTER_DOUBLE_OPEN_TO_TOP':
        for xx in ((x0 + mx) // 2, (mx + x1) // 2) if 'DOUBLE' in pos else (mx,):
            cv.rect(xx - bar // 2, y0 + 2, xx + bar // 2 + 1, y0 + 4, INK)
    elif pos.startswith('MIDDLE_LEFT'):
        cv.rect(x0 + 2, my - bar // 2, x0 + 4, my + bar // 2 + 1, INK)
    elif pos == 'DOWN_THE_CENTER':
        for yy in ((y0 + my) // 2, (my + y1) // 2):
            cv.rect(mx - 1, yy - bar // 2, mx + 1, yy + bar // 2 + 1, INK)
    else:
        raise DescriptionError('no staple position ' + pos)
    if pos.endswith('OPEN_TO_LEFT') or pos.endswith('OPEN_TO_TOP'):
        binding(cv, sh, pos)


def punch(cv, sh, rest):
    holes = 3 if rest.startswith('3HOLES_') else 4 if rest.startswith('4HOLES_') else 2
    pos = re.sub(r'^(3HOLES_|4HOLES_[FS]_)', '', rest)
    x0, y0, x1, y1 = sh.box()
    r = 1 if min(sh.w, sh.h) < 40 else 2
    top = pos.startswith('CENTER_TOP')
    span = (x1 - x0 if top else y1 - y0) * (3 if holes > 2 else 2) // 5
    if rest.startswith('4HOLES_S_'):
        span = span * 3 // 4  # the narrow four-hole kind
    start = ((x0 + x1) if top else (y0 + y1)) // 2 - span // 2
    for k in range(holes):
        c = start + span * k // (holes - 1)
        cx, cy = (c, y0 + 3 + r) if top else (x0 + 3 + r, c)
        cv.rect(cx - r, cy - r, cx + r + 1, cy + r + 1, INK)
    if 'OPEN_TO' in pos:
        binding(cv, sh, pos)


def arrow(cv, w, h, up):
    mx = w // 2
    for k in range(h // 3):
        y = (2 + k) if up else (h - 3 - k)
        cv.rect(mx - k, y, mx + k + 1, y + 1, 6)
    cv.rect(mx - 2, h // 3, mx + 3, h - h // 3, 6)


def symbol(cv, w, h, word):
    """The single pictures: arrows, zoom, print modes, overlays, image types."""
    sh = Sheet(w, h, True)
    x0, y0, x1, y1 = sh.box()
    if word == 'BACKGROUND':
        cv.frame(3, 3, w - 3, h - 3, 15)  # the pane's own ground stays at its edge
    elif word == 'ENLARGE' or word == 'REDUCE':
        arrow(cv, w, h, word == 'ENLARGE')
    elif word == 'ZOOM':
        r = min(w, h) // 3
        cv.frame(w // 2 - r, h // 2 - r, w // 2 + r, h // 2 + r, INK)
        cv.rect(w // 2 + r - 1, h // 2 + r - 1, w - 2, h - 2, INK)
    elif word == 'WATERMARK':
        page(cv, x0, y0, x1, y1, lines=False)
        for k in range(min(sh.w, sh.h) - 4):
            cv.put(x0 + 2 + k, y1 - 3 - k, 5)
    elif word in ('OVERLAY', 'OVERLAY_FILE'):
        page(cv, x0 + 2, y0 + 2, x1, y1, 9, lines=False)
        page(cv, x0, y0, x1 - 2, y1 - 2, lines=word == 'OVERLAY')
    elif word in ('SCHEDULED_PRINT', 'PRIVATE_PRINT', 'PROOF_PRINT', 'SAVE_TO_BOX'):
        page(cv, x0, y0, x1, y1)
        c = {'SCHEDULED_PRINT': 7, 'PRIVATE_PRINT': 10, 'PROOF_PRINT': 13, 'SAVE_TO_BOX': 6}[word]
        cv.rect(x1 - sh.w // 2, y1 - sh.h // 3, x1 - 1, y1 - 1, c)
    elif word in ('GENERAL', 'PHOTOGRAPH', 'PRESENTATION', 'LINE_ART'):
        page(cv, x0, y0, x1, y1, lines=word != 'PHOTOGRAPH')
        if word == 'PHOTOGRAPH':
            cv.rect(x0 + 2, y0 + 2, x1 - 2, y1 - 2, 7)
        elif word == 'LINE_ART':
            for k in range(0, sh.w - 4, 2):
                cv.put(x0 + 2 + k, y0 + 2 + k * sh.h // sh.w, INK)
        elif word == 'PRESENTATION':
            for k in range(3):
                bx = x0 + 2 + k * (sh.w - 4) // 3
                cv.rect(bx, y1 - 2 - (k + 1) * sh.h // 6, bx + (sh.w - 4) // 4, y1 - 2, 6 + k)
        else:
            cv.rect(x0 + 2, y1 - sh.h // 3, x0 + sh.w // 2, y1 - 2, 6)
    else:
        raise DescriptionError('no symbol ' + word)


def draw_named(name, w, h):
    """One preview picture from its name: the page, the pages on a sheet, or a layer over them."""
    cv = Canvas(w, h)
    body = name[4:]
    grey = body.startswith('G_')
    if grey:
        body = body[2:]
    m = re.match(r'(PORTRAIT|LANDSCAPE)(.*)$', body)
    if not m:
        symbol(cv, w, h, body)
    else:
        portrait, rest = m.group(1) == 'PORTRAIT', m.group(2)
        draw_layout(cv, w, h, portrait, rest)
    if grey:
        cv.px = [[GREYS.get(c, c) for c in row] for row in cv.px]
    return cv


def draw_layout(cv, w, h, portrait, rest):
    doc = Sheet(w, h, portrait)
    pages = re.match(r'_(\d+)PAGES(.*)$', rest)
    if rest == '':
        page(cv, *doc.box())
        return
    if pages:
        n, tail = int(pages.group(1)), pages.group(2)
        sheet = Sheet(w, h, portrait if n in (4, 9, 16) else not portrait)
        cells = sheet.cells(n, tail)
        if tail.endswith('_BORDERS'):
            for c in cells:
                cv.frame(*c, BIND)
            binding(cv, sheet, tail)
        elif '_WATERMARK' in tail:
            marked = cells[:1] if 'FOR_FIRST_PAGES' in tail else cells
            for x0, y0, x1, y1 in marked:
                for k in range(min(x1 - x0, y1 - y0) - 2):
                    cv.put(x0 + 1 + k, y1 - 2 - k, 5)
            binding(cv, sheet, tail.replace('_WATERMARK', ''))
            if 'RIGHT_TO_LEFT' in tail:
                cv.put(cells[0][0], cells[0][3] - 1, INK)
        else:
            page(cv, *sheet.box(), lines=False)
            for k, c in enumerate(cells, 1):
                page(cv, *c)
                number(cv, k, *c)
            binding(cv, sheet, tail)
        return
    if rest.startswith('_2_SIDED'):
        x0, y0, x1, y1 = doc.box()
        page(cv, x0 + 3, y0 + 3, x1, y1, 15, lines=False)
        page(cv, x0, y0, x1 - 3, y1 - 3)
        binding(cv, doc, rest)
        return
    if rest.startswith('_BOOKLET'):
        x0, y0, x1, y1 = Sheet(w, h, not portrait).box()
        if '_WATERMARK' in rest:
            half = (x0 + x1) // 2
            left_first = 'RIGHT_TO_LEFT' not in rest
            for hx0, hx1 in ((x0, half), (half, x1)) if 'FOR_FIRST' not in rest else (((x0, half),) if left_first else ((half, x1),)):
                for k in range(min(hx1 - hx0, y1 - y0) - 2):
                    cv.put(hx0 + 1 + k, y1 - 2 - k, 5)
            return
        page(cv, x0, y0, x1, y1)
        mx = (x0 + x1) // 2
        for y in range(y0, y1, 2):
            cv.put(mx, y, INK)
        first, second = (2, 1) if 'RIGHT_TO_LEFT' in rest else (1, 2)
        number(cv, first, x0 + 1, y0 + 1, mx, y1 - 1)
        number(cv, second, mx + 1, y0 + 1, x1 - 1, y1 - 1)
        return
    if rest == '_ENVELOPE':
        x0, y0, x1, y1 = Sheet(w, h, not portrait).box()
        page(cv, x0, y0, x1, y1, lines=False)
        for k in range((x1 - x0) // 2):
            cv.put(x0 + k, y0 + k * (y1 - y0) // (x1 - x0), INK)
            cv.put(x1 - 1 - k, y0 + k * (y1 - y0) // (x1 - x0), INK)
        return
    staple_at = re.match(r'_STAPLE_(.*)$', rest)
    if staple_at:
        staple(cv, doc, staple_at.group(1))
        return
    punch_at = re.match(r'_HOLE_PUNCH_(.*)$', rest)
    if punch_at:
        punch(cv, doc, punch_at.group(1))
        return
    copies = re.match(r'_COPYHANDLING_(SORT|GROUP|ALTERNATION)$', rest)
    if copies:
        kind = copies.group(1)
        stack = Sheet(w, h, portrait, shrink=min(w, h) // 6)
        sets = {'SORT': [(1, 2), (1, 2)], 'GROUP': [(1, 1), (2, 2)], 'ALTERNATION': [(1, 2), (1, 2)]}[kind]
        x0, y0, x1, y1 = stack.box()
        dx = (x1 - x0) // 3
        for s_, (a, b) in enumerate(sets):
            ox = s_ * dx
            oy = s_ * 3 if kind == 'ALTERNATION' else 0
            for k, n in enumerate((b, a)):
                px0, py0 = x0 + ox - s_ * dx // 2 + k * 2, y0 + oy + k * 2
                page(cv, px0, py0, px0 + dx * 2 - 2, py0 + (y1 - y0) // 2, lines=False)
                number(cv, n, px0, py0, px0 + dx * 2 - 2, py0 + (y1 - y0) // 2)
        return
    if rest == '_TAB_PAPER' or rest.endswith('_TAB_PAGES'):
        x0, y0, x1, y1 = Sheet(w - 4, h, portrait).box()  # room for the tabs beside the sheet
        tabs = int(rest[1]) if rest[1].isdigit() else 1
        for k in range(tabs):
            ty = y0 + 2 + k * (y1 - y0) // (tabs + 1)
            cv.rect(x1 - 1, ty, x1 + 1, ty + max(2, (y1 - y0) // (tabs + 2)), EXTRA['TAB'])
            cv.frame(x1 - 2, ty, x1 + 2, ty + max(2, (y1 - y0) // (tabs + 2)), FRAME)
        return
    # Extra sheets behind or between: covers, back covers, inserted and interleaved pages.
    kinds = []
    for word, colour in (('BACK_COVER', EXTRA['BACK_COVER']), ('COVER', EXTRA['COVER']),
                         ('BASE', EXTRA['BASE']), ('INSERT', EXTRA['INSERT']), ('INTERLEAVE', EXTRA['INTERLEAVE'])):
        if word in rest and not (word == 'COVER' and 'BACK_COVER' in rest):
            kinds.append(colour)
    if not kinds:
        raise DescriptionError('no layout ' + rest)
    x0, y0, x1, y1 = doc.box()
    count = int(rest[1]) if rest[1].isdigit() else 1
    step = 3
    n = 0
    for colour in kinds:
        for _ in range(count):
            n += 1
            page(cv, x0 + n * step, y0 + n * step, min(x1 + n * step, w - 2), min(y1 + n * step, h - 2), colour, False)
    for mark, at in (('_SINGLE', 1), ('_DUPLEX', 2)):
        if mark in rest:
            for k in range(at):
                cv.rect(x0 + 2 + 3 * k, y1 - 4, x0 + 4 + 3 * k, y1 - 2, INK)
    if 'OPEN_TO_LEFT' in rest or 'OPEN_TO_TOP' in rest:
        binding(cv, doc, rest)


def draw_icon(kind, w, h):
    """A 32 x 32 symbol of a Finishing list: KIND:ORIENTATION[:ARG...] on the pure red ground."""
    cv = Canvas(w, h)
    parts = kind.split(':')
    what, portrait, args = parts[0], parts[1] == 'portrait', parts[2:]
    sh = Sheet(w, h, portrait, shrink=2)
    x0, y0, x1, y1 = sh.box()
    if what == 'copy':
        kindof = args[0]
        for k, n in enumerate((1, 2, 3)):
            o = k * 4
            sx0, sy0 = x0 + o, y0 + o
            sx1, sy1 = sx0 + (x1 - x0) * 2 // 3, sy0 + (y1 - y0) * 2 // 3
            if kindof == 'rotated' and k == 1:
                sx1, sy1 = sx0 + (sy1 - sy0), sy0 + (sx1 - sx0)
            page(cv, sx0, sy0, sx1, sy1, lines=False)
            number(cv, n if kindof != 'group' else 1 + k // 2, sx0, sy0, sx1, sy1)
    elif what == 'duplex':
        page(cv, x0 + 3, y0 + 3, x1, y1, 15, lines=False)
        page(cv, x0, y0, x1 - 3, y1 - 3)
        if args[0] == 'left':
            cv.rect(x0, y0, x0 + 2, y1 - 3, BIND)
        else:
            cv.rect(x0, y0, x1 - 3, y0 + 2, BIND)
    elif what == 'booklet':
        page(cv, x0, y0, x1, y1, lines=False)
        mx = (x0 + x1) // 2 if portrait else x0
        my = y0 if portrait else (y0 + y1) // 2
        if portrait:
            for y in range(y0, y1, 2):
                cv.put(mx, y, INK)
        else:
            for x in range(x0, x1, 2):
                cv.put(x, my, INK)
        number(cv, 1, x0, y0, mx if portrait else x1, y1 if portrait else my)
    elif what == 'nup':
        n = int(args[0])
        sheet = Sheet(w, h, portrait if n in (4, 9, 16) else not portrait, shrink=2)
        page(cv, *sheet.box(), lines=False)
        for k, c in enumerate(sheet.cells(n, 'LEFT_TO_RIGHT'), 1):
            cv.frame(*c, FRAME)
            if n <= 4:
                number(cv, k, *c)
    elif what == 'order':
        n, order = int(args[0]), args[1]
        names = {'ltr': 'LEFT_TO_RIGHT', 'rtl': 'RIGHT_TO_LEFT', 'ltrcol': 'LEFT_TO_RIGHT_COLUM',
                 'rtlcol': 'RIGHT_TO_LEFT_COLUM'}
        sheet = Sheet(w, h, portrait if n == 4 else not portrait, shrink=2)
        page(cv, *sheet.box(), lines=False)
        cells = sheet.cells(n, names[order])
        for c in cells:
            cv.frame(*c, 5)
        # The reading path: a line from the middle of each page to the next, a dot at the start.
        mids = [((a + c) // 2, (b + d) // 2) for a, b, c, d in cells]
        for (ax, ay), (bx, by) in zip(mids, mids[1:]):
            steps = max(abs(bx - ax), abs(by - ay), 1)
            for k in range(steps + 1):
                cv.put(ax + (bx - ax) * k // steps, ay + (by - ay) * k // steps, 6)
        cv.rect(mids[0][0] - 1, mids[0][1] - 1, mids[0][0] + 2, mids[0][1] + 2, INK)
    elif what in ('staple', 'punch'):
        page(cv, x0, y0, x1, y1, lines=False)
        if what == 'staple':
            staple(cv, sh, args[0])
        else:
            punch(cv, sh, args[0])
    else:
        raise DescriptionError('no icon ' + kind)
    # A frame in the nearly pure red (254, 0, 0) that an image list draws: only pure red is masked.
    cv.frame(3, 3, w - 3, h - 3, ACCENT)
    return cv


def draw(ident, w, h, content, names=None):
    cv = Canvas(w, h)
    fill = FILLS[ident % len(FILLS)]
    if content == 'empty':
        return cv
    if content.startswith('icon:'):
        return draw_icon(content[5:], w, h)
    if content == 'layout':
        if names is not None and ident in names:
            return draw_named(names[ident], w, h)
        content = 'picture'  # drawn by id: the device and its options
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
    if len(argv) not in (3, 4):
        sys.stderr.write('usage: mkbitmaps.py bitmaps.txt OUTDIR [PICTURE_TABLE]\n')
        return 2
    try:
        groups = parse(argv[1])
        names = read_names(argv[3]) if len(argv) == 4 else None
        os.makedirs(argv[2], exist_ok=True)
        seen = set()
        script = ['// Written by mkbitmaps.py from bitmaps.txt; do not edit.']
        for n, first, last, w, h, dw, dh, bits, ground, content in groups:
            for k, ident in enumerate(range(first, last + 1)):
                if ident in seen:
                    raise DescriptionError(f'{argv[1]}:{n}: picture {ident} is described twice')
                seen.add(ident)
                cv = draw(ident, w + k * dw, h + k * dh, content, names)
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
