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
    'A': ['.#.', '#.#', '###', '#.#', '#.#'], 'B': ['##.', '#.#', '##.', '#.#', '##.'],
}

# The first colours of every palette (index 0 is the picture's ground).
BASE = [None, (254, 0, 0), (0, 0, 0), (255, 255, 255), (64, 64, 64), (128, 128, 128), (0, 0, 255),
        (0, 160, 0), (255, 255, 0), (0, 255, 255), (255, 0, 255), (0, 0, 128), (0, 96, 0),
        (255, 128, 0), (128, 0, 128), (192, 192, 192)]
INK, WHITE, ACCENT = 2, 3, 1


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
        self.extra = {}  # palette index -> colour, for shades beyond the fixed colours

    def colour(self, rgb):
        """The palette index of a shade of this picture's own (after the fixed colours)."""
        for k, v in self.extra.items():
            if v == rgb:
                return k
        k = len(BASE) + len(self.extra)
        if k > 255:
            raise DescriptionError('more than 256 colours in one picture')
        self.extra[k] = rgb
        return k

    def line(self, x0, y0, x1, y1, c):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for k in range(steps + 1):
            self.put(x0 + (x1 - x0) * k // steps, y0 + (y1 - y0) * k // steps, c)

    def disc(self, cx, cy, r, c, ring=False):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if d <= r * r + r and (not ring or d >= (r - 1) * (r - 1) + r - 1):
                    self.put(x, y, c)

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
        m = 2 + shrink + (min(w, h) // 40)  # a wider margin in the pane's large pictures
        if portrait:
            self.h = min(h - 2 * m, (w - 2 * m) * 4 // 3)
            self.w = min(w - 2 * m, self.h * 3 // 4)
        else:
            self.w = min(w - 2 * m, (h - 2 * m) * 4 // 3)
            self.h = min(h - 2 * m, self.w * 3 // 4)
        self.x, self.y = m, m
        if min(w, h) >= 100:  # the pane's pictures: the sheet in the middle of its place
            self.x, self.y = (w - self.w) // 2, (h - self.h) // 2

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
        gap = max(3, (y1 - y0) // 24)
        edge = max(2, (x1 - x0) // 10)
        for k, y in enumerate(range(y0 + gap, y1 - gap, gap)):
            cv.rect(x0 + edge, y, x1 - edge - (k % 2) * (x1 - x0) // 4, y + 1 + gap // 6, 15)


def number(cv, n, x0, y0, x1, y1):
    s = str(n)
    if (len(s) * 4 - 1) <= x1 - x0 - 2 and 5 <= y1 - y0 - 2:
        if x1 - x0 < 24 or y1 - y0 < 24:  # a small page: the number fills it
            cv.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, PAPER)
            cv.text(s, x0 + (x1 - x0 - len(s) * 4 + 1) // 2, y0 + (y1 - y0 - 5) // 2, 1, INK)
            return
        # A large page keeps its lines; the number stands on a white plate in its middle.
        scale = max(1, min(4, (x1 - x0) // (len(s) * 4 * 3), (y1 - y0) // 15))
        tw, th = (len(s) * 4 - 1) * scale, 5 * scale
        tx, ty = x0 + (x1 - x0 - tw) // 2, y0 + (y1 - y0 - th) // 2
        cv.rect(tx - scale - 1, ty - scale - 1, tx + tw + scale + 1, ty + th + scale + 1, PAPER)
        cv.text(s, tx, ty, scale, INK)
    else:
        for k in range(min(n, (x1 - x0 - 2) // 2)):
            cv.put(x0 + 1 + 2 * k, y0 + 1, INK)


def binding(cv, sh, name):
    x0, y0, x1, y1 = sh.box()
    t = max(2, min(sh.w, sh.h) // 30)
    if 'OPEN_TO_LEFT' in name:
        cv.rect(x0, y0, x0 + t, y1, BIND)
    elif 'OPEN_TO_TOP' in name:
        cv.rect(x0, y0, x1, y0 + t, BIND)


def staple(cv, sh, pos, c=INK):
    x0, y0, x1, y1 = sh.box()
    mx, my = (x0 + x1) // 2, (y0 + y1) // 2
    bar = max(3, sh.w // 6)
    t = max(2, sh.w // 30)  # the staple's thickness, the larger in the pane's pictures
    if pos.startswith('UPPER_LEFT'):
        for k in range(bar):
            cv.rect(x0 + t + k, y0 + t + bar - k, x0 + 2 * t + k, y0 + 2 * t + bar - k, c)
    elif pos.startswith('UPPER_RIGHT'):
        for k in range(bar):
            cv.rect(x1 - 2 * t - k, y0 + t + bar - k, x1 - t - k, y0 + 2 * t + bar - k, c)
    elif pos == 'CENTER_TOP_OPEN_TO_LEFT':
        cv.rect(x0 + t, my - bar // 2, x0 + 2 * t, my + bar // 2 + 1, c)
    elif pos == 'CENTER_DOUBLE_OPEN_TO_LEFT' or pos == 'CENTER_DOUBLE':
        for yy in ((y0 + my) // 2, (my + y1) // 2):
            cv.rect(x0 + t, yy - bar // 2, x0 + 2 * t, yy + bar // 2 + 1, c)
    elif pos.startswith('CENTER_TOP') or pos == 'CENTER_DOUBLE_OPEN_TO_TOP':
        for xx in ((x0 + mx) // 2, (mx + x1) // 2) if 'DOUBLE' in pos else (mx,):
            cv.rect(xx - bar // 2, y0 + t, xx + bar // 2 + 1, y0 + 2 * t, c)
    elif pos.startswith('MIDDLE_LEFT'):
        cv.rect(x0 + t, my - bar // 2, x0 + 2 * t, my + bar // 2 + 1, c)
    elif pos == 'DOWN_THE_CENTER':
        for yy in ((y0 + my) // 2, (my + y1) // 2):
            cv.rect(mx - t // 2, yy - bar // 2, mx + t - t // 2, yy + bar // 2 + 1, c)
    else:
        raise DescriptionError('no staple position ' + pos)
    if pos.endswith('OPEN_TO_LEFT') or pos.endswith('OPEN_TO_TOP'):
        binding(cv, sh, pos)


def punch(cv, sh, rest, c=INK):
    holes = 3 if rest.startswith('3HOLES_') else 4 if rest.startswith('4HOLES_') else 2
    pos = re.sub(r'^(3HOLES_|4HOLES_[FS]_)', '', rest)
    x0, y0, x1, y1 = sh.box()
    r = 1 if min(sh.w, sh.h) < 40 else max(2, min(sh.w, sh.h) // 30)
    top = pos.startswith('CENTER_TOP')
    span = (x1 - x0 if top else y1 - y0) * (3 if holes > 2 else 2) // 5
    if rest.startswith('4HOLES_S_'):
        span = span * 3 // 4  # the narrow four-hole kind
    start = ((x0 + x1) if top else (y0 + y1)) // 2 - span // 2
    for k in range(holes):
        at = start + span * k // (holes - 1)
        cx, cy = (at, y0 + 3 + 2 * r) if top else (x0 + 3 + 2 * r, at)
        cv.rect(cx - r, cy - r, cx + r + 1, cy + r + 1, c)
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
        cv.rect(w // 2 - r, h // 2 - r, w // 2 + r, h // 2 + r, 9)  # the lens, drawn: no ground inside
        cv.frame(w // 2 - r, h // 2 - r, w // 2 + r, h // 2 + r, INK)
        cv.rect(w // 2 + r - 1, h // 2 + r - 1, w - 2, h - 2, INK)
    elif word == 'WATERMARK' and min(w, h) >= 100:
        # Over the one page of either orientation: a grey band rising across the middle.
        n = min(sh.w, Sheet(w, h, False).h) - 8
        cx, cy, t = w // 2, h // 2, max(1, n // 40)
        for k in range(n):
            cv.rect(cx - n // 2 + k, cy + n // 2 - k - t, cx - n // 2 + k + 1, cy + n // 2 - k + t, 5)
    elif word == 'WATERMARK':
        page(cv, x0, y0, x1, y1, lines=False)
        for k in range(min(sh.w, sh.h) - 4):
            cv.put(x0 + 2 + k, y1 - 3 - k, 5)
    elif word == 'OVERLAY' and min(w, h) >= 100:
        # The form laid over the page: its heading and footing bars, in the middle of the sheet.
        fw = Sheet(w, h, False).h * 3 // 4
        cv.rect(w // 2 - fw // 2, h // 2 - fw // 2, w // 2 + fw // 2, h // 2 - fw // 2 + max(3, fw // 10), 9)
        cv.rect(w // 2 - fw // 2, h // 2 + fw // 2 - max(2, fw // 16), w // 2 + fw // 2, h // 2 + fw // 2, 9)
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


# The preview pane draws every layer at its top left at the layer's own size, so its layers are
# as wide as the pane: the sheet stands in the rows above the paper labels (the sheet's layers
# reach no lower, which keeps the pane's masked drawing short), and the marks beside the labels
# stand where the pane draws their texts (the pane's position table), their layers as tall as
# the pane.
PANE_PAGE_ROWS = 174
PANE_SPOTS = {  # x, y, width, height
    'ZOOM': (79, 177, 11, 12), 'ENLARGE': (4, 175, 14, 16), 'REDUCE': (4, 175, 14, 16),
    'SCHEDULED_PRINT': (3, 221, 24, 16), 'PRIVATE_PRINT': (3, 222, 24, 15), 'PROOF_PRINT': (3, 221, 24, 16),
    'SAVE_TO_BOX': (3, 221, 24, 16), 'OVERLAY_FILE': (3, 221, 24, 16),
}
COPY_SPOT = (110, 114, 54, 60)  # the copy sets, over the sheet's lower right corner


def paste(cv, sub, x0, y0):
    for y in range(sub.h):
        for x in range(sub.w):
            if sub.px[y][x]:
                cv.put(x0 + x, y0 + y, sub.px[y][x])


def draw_named(name, w, h):
    """One preview picture from its name: the page, the pages on a sheet, or a layer over them."""
    cv = Canvas(w, h)
    body = name[4:]
    grey = body.startswith('G_')
    if grey:
        body = body[2:]
    m = re.match(r'(PORTRAIT|LANDSCAPE)(.*)$', body)
    pane = w >= 160 and h >= PANE_PAGE_ROWS + 2 and body != 'BACKGROUND'
    if pane:
        x0, y0, sw, sh = PANE_SPOTS.get(body, COPY_SPOT if '_COPYHANDLING_' in body else (0, 0, w, PANE_PAGE_ROWS))
        paste(cv, draw_named(name, sw, sh), x0, y0)
        return cv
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
            for x0, y0, x1, y1 in cells:
                cv.frame(x0, y0, x1, y1, BIND)
                # an opening in the edge away from the binding: the preview's flood fill reaches
                # the inside, so the pages under the borders show through
                cv.put((x0 + x1) // 2, y1 - 1 if 'OPEN_TO_TOP' in tail else y0, 0)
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
        stack = Sheet(w, h, portrait, shrink=min(w, h) // 6 if min(w, h) > 64 else 0)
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
    step = max(3, min(w, h) // 30)
    n = 0
    for colour in kinds:
        for _ in range(count):
            n += 1
            page(cv, x0 + n * step, y0 + n * step, min(x1 + n * step, w - 2), min(y1 + n * step, h - 2), colour, False)
    # The extra sheets lie behind the document's page, and the preview draws some of them over
    # it: only their edges beside the page are drawn.
    cv.rect(x0, y0, x1, y1, 0)
    # One or two dots on the page for a sheet printed on one side or both, clear of the binding.
    s = max(2, min(w, h) // 40)
    for mark, at in (('_SINGLE', 1), ('_DUPLEX', 2)):
        if mark in rest:
            for k in range(at):
                cv.rect(x0 + 3 * s + (s + 1) * 2 * k, y1 - 2 * s, x0 + 4 * s + (s + 1) * 2 * k, y1 - s, INK)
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
        sheet = Sheet(w, h, portrait if n in (4, 9, 16) else not portrait, shrink=2)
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
        # The finishing mark in the nearly pure red that stays drawn: only pure red is masked.
        if what == 'staple':
            staple(cv, sh, args[0], ACCENT)
        else:
            punch(cv, sh, args[0], ACCENT)
    else:
        raise DescriptionError('no icon ' + kind)
    return cv


# ---- The small symbols of lists, buttons and dialogs (20390 and up).

def sheets(cv, x0, y0, x1, y1, colours, step=3):
    """A stack of sheets from the back (first colour) to the front, each step lower right."""
    n = len(colours)
    for k, c in enumerate(colours):
        o = (n - 1 - k) * step
        page(cv, x0 + (n - 1) * step - o, y0 + (n - 1) * step - o, x1 - o, y1 - o, c, lines=k == n - 1)


def lock(cv, x0, y0, x1, y1):
    """A padlock: its shackle above a filled body."""
    mx, w = (x0 + x1) // 2, x1 - x0
    r = max(2, w // 4)
    body = y0 + (y1 - y0) * 2 // 5
    cv.disc(mx, body, r, INK, ring=True)
    cv.rect(x0, body, x1, y1, 13)
    cv.frame(x0, body, x1, y1, INK)
    cv.rect(mx - 1, body + (y1 - body) // 3, mx + 1, y1 - (y1 - body) // 3, INK)


def clock(cv, cx, cy, r):
    cv.disc(cx, cy, r, WHITE)
    cv.disc(cx, cy, r, INK, ring=True)
    cv.line(cx, cy, cx, cy - r + 2, INK)
    cv.line(cx, cy, cx + r // 2 + 1, cy, INK)


def box(cv, x0, y0, x1, y1):
    """A document box: an open tray with a sheet standing in it."""
    page(cv, x0 + 3, y0, x1 - 3, y1 - (y1 - y0) // 3, lines=False)
    cv.rect(x0, y1 - (y1 - y0) // 2, x1, y1, 6)
    cv.frame(x0, y1 - (y1 - y0) // 2, x1, y1, INK)
    cv.rect(x0 + (x1 - x0) // 3, y1 - (y1 - y0) // 3, x1 - (x1 - x0) // 3, y1 - (y1 - y0) // 3 + 1, WHITE)


def magnifier(cv, cx, cy, r):
    cv.disc(cx, cy, r, 9)
    cv.disc(cx, cy, r, INK, ring=True)
    for k in range(r):
        cv.rect(cx + r - 1 + k, cy + r - 1 + k, cx + r + 2 + k, cy + r + 2 + k, INK)


def arrowhead(cv, x, y, dx, dy, size, c):
    """A filled arrowhead with its point at (x, y), pointing along (dx, dy)."""
    for k in range(size):
        if dx:
            cv.rect(x - dx * k, y - k, x - dx * k + 1, y + k + 1, c)
        else:
            cv.rect(x - k, y - dy * k, x + k + 1, y - dy * k + 1, c)


def dimension(cv, x0, y0, x1, y1, c):
    """A measuring line with an arrowhead at both ends."""
    cv.line(x0, y0, x1, y1, c)
    dx, dy = (x1 > x0) - (x1 < x0), (y1 > y0) - (y1 < y0)
    arrowhead(cv, x0, y0, -dx, -dy, 3, c)
    arrowhead(cv, x1, y1, dx, dy, 3, c)


def opened(cv, x0, y0, x1, y1, first, gap=0):
    """An opened booklet: two pages either side of the fold, numbered in reading order."""
    mx = (x0 + x1) // 2
    page(cv, x0, y0, mx - gap, y1, lines=False)
    page(cv, mx + gap, y0, x1, y1, lines=False)
    number(cv, first, x0, y0, mx - gap, y1)
    number(cv, 3 - first, mx + gap, y0, x1, y1)


def margin(cv, w, h, side):
    """A page with the margin band of one side shaded and measured."""
    sh = Sheet(w, h, True)
    x0, y0, x1, y1 = sh.box()
    page(cv, x0, y0, x1, y1, lines=False)
    b = max(3, sh.w // 4)
    band = {'LEFT': (x0 + 1, y0 + 1, x0 + b, y1 - 1), 'RIGHT': (x1 - b, y0 + 1, x1 - 1, y1 - 1),
            'TOP': (x0 + 1, y0 + 1, x1 - 1, y0 + b), 'BOTTOM': (x0 + 1, y1 - b, x1 - 1, y1 - 1)}[side]
    cv.rect(*band, 9)
    bx0, by0, bx1, by1 = band
    if side in ('LEFT', 'RIGHT'):
        dimension(cv, bx0 + 1, (y0 + y1) // 2, bx1 - 2, (y0 + y1) // 2, 6)
    else:
        dimension(cv, (x0 + x1) // 2, by0 + 1, (x0 + x1) // 2, by1 - 2, 6)


def draw_symbol(word, w, h):
    cv = Canvas(w, h)
    sh = Sheet(w, h, True)
    x0, y0, x1, y1 = sh.box()
    m = 2
    if word in ('PORTRAIT', 'LANDSCAPE'):
        page(cv, *Sheet(w, h, word == 'PORTRAIT').box())
    elif word == 'COPIES':
        sx1, sy1 = x0 + sh.w * 3 // 4, y0 + sh.h * 3 // 4
        for k, n in enumerate((3, 2, 1)):
            o = (2 - k) * 3
            page(cv, x0 + o, y0 + o, sx1 + o, sy1 + o, lines=False)
            number(cv, n, x0 + o, y0 + o, sx1 + o, sy1 + o)
    elif word == 'COLOR':
        r = min(w, h) // 4
        for (dx, dy), c in zip(((0, -1), (-1, 1), (1, 1)), (9, 10, 8)):
            cv.disc(w // 2 + dx * r * 2 // 3, h // 2 + dy * r * 2 // 3, r, c)
    elif word == 'DESTINATION':
        # A page coming out of the machine onto its exit tray.
        cv.rect(m, h // 3, w - m, h - m - 4, 15)
        cv.frame(m, h // 3, w - m, h - m - 4, INK)
        cv.rect(m + 3, h // 3 + 3, w - m - 3, h // 3 + 5, INK)
        page(cv, w // 4, m, w * 3 // 4, h // 3 + 4, lines=True)
        cv.line(m, h - m - 2, w - m - 1, h - m - 2, INK)
    elif word == 'FRONT_COVER':
        sheets(cv, x0, y0, x1, y1, [PAPER, PAPER, EXTRA['COVER']])
    elif word == 'BACK_COVER':
        sheets(cv, x0, y0, x1, y1, [EXTRA['BACK_COVER'], PAPER, PAPER])
    elif word == 'INSERT_PAGES':
        sheets(cv, x0, y0, x1, y1, [PAPER, EXTRA['INSERT'], PAPER])
    elif word == 'INTERLEAVE':
        sheets(cv, x0, y0, x1, y1, [EXTRA['INTERLEAVE'], PAPER, EXTRA['INTERLEAVE'], PAPER], step=2)
    elif word == 'TONER_SAVE':
        page(cv, x0, y0, x1, y1, lines=False)
        for y in range(y0 + 3, y1 - 3, 3):
            for x in range(x0 + 2, x1 - 2, 2):
                cv.put(x, y, 5)  # thin text: every other dot
        cv.disc(x1 - 4, y1 - 5, 3, 7)
    elif word == 'PRINTER':
        cv.rect(w // 4, m, w * 3 // 4, h // 3, WHITE)  # the sheet going in
        cv.frame(w // 4, m, w * 3 // 4, h // 3, INK)
        cv.rect(m, h // 3, w - m, h * 3 // 4, 15)
        cv.frame(m, h // 3, w - m, h * 3 // 4, INK)
        cv.rect(w - m - 6, h // 3 + 3, w - m - 3, h // 3 + 5, 7)  # the lamp
        page(cv, w // 4, h * 3 // 4 - 2, w * 3 // 4, h - m, lines=True)
    elif word == 'NORMAL_PRINT':
        page(cv, x0, y0, x1, y1)
    elif word == 'PRIVATE_PRINT':
        page(cv, x0, y0, x1 - 3, y1 - 3)
        lock(cv, x1 - sh.w // 2 - 1, y1 - sh.h * 3 // 5, x1, y1)
    elif word == 'PROOF_PRINT':
        page(cv, x0, y0, x1 - 3, y1 - 3)
        magnifier(cv, x1 - sh.w // 2, y1 - sh.h // 2, max(2, sh.w // 4))
    elif word == 'SCHEDULED_PRINT':
        page(cv, x0, y0, x1 - 3, y1 - 3)
        clock(cv, x1 - sh.w // 3, y1 - sh.w // 3, sh.w // 3)
    elif word == 'SAVE_TO_BOX':
        box(cv, m, m, w - m, h - m)
    elif word == 'HOLD_PRINT':
        page(cv, x0, y0, x1, y1)
        for bx in (w // 2 - 3, w // 2 + 1):
            cv.rect(bx, h // 2 - 3, bx + 2, h // 2 + 4, 6)
    elif word == 'FAX':
        page(cv, x0, y0, x1 - 3, y1 - 3)
        # a handset: two ear pieces and the grip between them
        hx0, hy = x0 + 1, y1 - 4
        cv.rect(hx0, hy, x1, hy + 2, INK)
        cv.rect(hx0, hy - 2, hx0 + 3, hy + 3, INK)
        cv.rect(x1 - 3, hy - 2, x1, hy + 3, INK)
    elif word == 'IMAGE':
        page(cv, x0, y0, x1, y1, lines=False)
        cv.rect(x0 + 2, y0 + 2, x1 - 2, y1 - 2, 9)  # the sky
        cv.disc(x1 - 6, y0 + 6, 2, 8)  # the sun
        for k in range(sh.w - 4):  # a hill
            top = y1 - 3 - max(0, sh.h // 3 - abs(k - sh.w // 3))
            cv.rect(x0 + 2 + k, top, x0 + 3 + k, y1 - 2, 7)
    elif word in ('ORDER_LTR', 'ORDER_RTL'):
        opened(cv, m, h // 6, w - m, h - h // 6, 1 if word == 'ORDER_LTR' else 2)
        y = h - h // 6 - 3
        x_from, x_to = (w // 4, w * 3 // 4) if word == 'ORDER_LTR' else (w * 3 // 4, w // 4)
        cv.line(x_from, y, x_to, y, 6)
        arrowhead(cv, x_to, y, 1 if x_to > x_from else -1, 0, 3, 6)
    elif word == 'CENTER_MARGIN':
        opened(cv, m, h // 6, w - m, h - h // 6, 1, gap=3)
        dimension(cv, w // 2 - 2, h // 2, w // 2 + 2, h // 2, 6)
    elif word == 'OUTER_MARGIN':
        opened(cv, m + 4, h // 6, w - m - 4, h - h // 6, 1)
        for xa, xb in ((m, m + 4), (w - m - 5, w - m - 1)):
            dimension(cv, xa, h // 2, xb, h // 2, 6)
    elif word.startswith('MARGIN_'):
        margin(cv, w, h, word[7:])
    elif word == 'ADD':
        cv.rect(w // 2 - 1, m + 2, w // 2 + 2, h - m - 2, 7)
        cv.rect(m + 2, h // 2 - 1, w - m - 2, h // 2 + 2, 7)
    elif word == 'DELETE':
        for k in range(m + 3, w - m - 3):
            cv.rect(k - 1, k - 1, k + 2, k + 2, INK)
            cv.rect(w - k - 2, k - 1, w - k + 1, k + 2, INK)
    elif word == 'EDIT':
        page(cv, x0, y0, x1, y1)
        cv.line(x0 + 3, y1 - 4, x1 - 2, y0 + 3, 13)  # the pencil
        cv.line(x0 + 4, y1 - 4, x1 - 1, y0 + 3, 13)
        cv.put(x0 + 2, y1 - 3, INK)
    elif word in ('UP', 'DOWN'):
        arrow(cv, w, h, word == 'UP')
    else:
        symbol(cv, w, h, word)
    return cv


def draw_swatch(w, h, ground):
    """The swatch's own colour (the ground), an outline one pixel inside it that stands out of it."""
    cv = Canvas(w, h)
    dark = ground[0] * 3 + ground[1] * 6 + ground[2] < 1000
    cv.frame(1, 1, w - 1, h - 1, 15 if dark else 4)
    return cv


def draw_scale(kind, w, h):
    """A colour scale from left to right on a ground ring: brightness, saturation or hue."""
    cv = Canvas(w, h)
    x0, y0, x1, y1 = 2, 2, w - 2, h - 2
    rows = [kind] if kind != 'hue' else ['hue', 'brightness']
    band = (y1 - y0) // len(rows)
    for r, what in enumerate(rows):
        for x in range(x0, x1):
            t = (x - x0) / max(1, x1 - x0 - 1)
            if what == 'brightness':
                v = round(255 * t)
                rgb = (v, v, v)
            elif what == 'saturation':
                rgb = (round(128 + 127 * t), round(128 * (1 - t)), round(128 * (1 - t)))
            else:  # hue: red, yellow, green, cyan, blue, magenta and back to red
                k, f = divmod(t * 6, 1)
                k = int(k) % 6
                up, down = round(255 * f), round(255 * (1 - f))
                rgb = [(255, up, 0), (down, 255, 0), (0, 255, up), (0, down, 255), (up, 0, 255), (255, 0, down)][k]
            # 40 shades are enough for a scale; equal neighbours share one palette entry.
            rgb = tuple(min(255, c // 7 * 7 + 3) for c in rgb)
            cv.rect(x, y0 + r * band, x + 1, y0 + (r + 1) * band, cv.colour(rgb))
    cv.frame(x0 - 1, y0 - 1, x1 + 1, y0 + len(rows) * band + 1, INK)
    return cv


def draw_dimensions(w, h):
    """The custom paper sheet: A, the length, along its long side; B, the width, along the other."""
    cv = Canvas(w, h)
    x0, y0, x1, y1 = 16, 4, w - 4, h - 16
    page(cv, x0, y0, x1, y1)
    dimension(cv, x0, y1 + 6, x1 - 1, y1 + 6, 6)
    cv.rect((x0 + x1) // 2 - 4, y1 + 3, (x0 + x1) // 2 + 5, y1 + 10, PAPER)
    cv.text('A', (x0 + x1) // 2 - 2, y1 + 4, 1, INK)
    dimension(cv, x0 - 7, y0, x0 - 7, y1 - 1, 6)
    cv.rect(x0 - 10, (y0 + y1) // 2 - 4, x0 - 3, (y0 + y1) // 2 + 5, PAPER)
    cv.text('B', x0 - 8, (y0 + y1) // 2 - 2, 1, INK)
    return cv


# ---- The device picture: every part drawn where it stands beside the others, since the preview
# draws each at the top left of the same picture. The body stands at the right of the finisher.

# The pane writes each tray's paper at x 79 and rows 125, 138, 150 and 162 (drawers 1 to 4) and
# 155 (the large-capacity feeder), so the drawers stand in those rows.
BODY = (46, 62, 138, 137)  # x0, y0, x1, y1 of the printer's body, its scanner lid above it
DRAWER_H = 12
DRAWER_TOPS = (124, 137, 149, 161)
LCF_ROWS = (137, 174)


def drawer_top(k):
    """The top of drawer k + 1: drawer 1 in the body, the others below it."""
    return DRAWER_TOPS[k]


def drawer(cv, x0, y0, x1, y1, paper=False):
    cv.rect(x0, y0, x1, y1, 15)
    cv.frame(x0, y0, x1, y1, INK)
    cv.rect(x0 + 4, (y0 + y1) // 2 - 1, x0 + 14, (y0 + y1) // 2 + 1, INK)  # the grip, left of the label
    if paper:
        cv.rect(x0 + 2, y0 + 2, x1 - 2, y0 + 4, WHITE)


def device_body(cv):
    x0, y0, x1, y1 = BODY
    cv.rect(x0, y0 - 6, x1, y0, 15)  # the scanner and its lid
    cv.frame(x0, y0 - 6, x1, y0, INK)
    cv.rect(x0, y0, x1, y1, WHITE)
    cv.frame(x0, y0, x1, y1, INK)
    cv.rect(x0 + 4, y0 + 10, x1 - 12, y0 + 14, 4)  # the exit slot
    cv.rect(x1 - 10, y0 + 3, x1 - 3, y0 + 7, 11)  # the panel
    cv.rect(x1 - 5, y0 + 4, x1 - 4, y0 + 5, 7)
    drawer(cv, x0 + 2, drawer_top(0), x1 - 2, drawer_top(0) + DRAWER_H)


def feed_unit(cv, drawers):
    x0, _, x1, y1 = BODY
    h = drawer_top(drawers) + DRAWER_H - y1 + 1
    cv.rect(x0, y1, x1, y1 + h, 15)
    cv.frame(x0, y1, x1, y1 + h, INK)
    for k in range(1, drawers + 1):
        drawer(cv, x0 + 2, drawer_top(k), x1 - 2, drawer_top(k) + DRAWER_H)


def finisher(cv, punch_unit=None, hanging=False, saddle=False):
    bx0, by0, _, _ = BODY
    if hanging:
        x0, y0, x1, y1 = bx0 - 14, by0 + 8, bx0, by0 + 30  # hangs in the body's side
    elif saddle:
        x0, y0, x1, y1 = 4, by0 - 8, bx0 - 4, BODY[3] + 16
    else:
        x0, y0, x1, y1 = 6, by0 - 8, bx0 - 4, by0 + 40
    cv.rect(x0, y0, x1, y1, WHITE)
    cv.frame(x0, y0, x1, y1, INK)
    cv.rect(x0 + 2, y0 + 3, x0 + 6, y0 + 4, 4)  # its exit slot
    if punch_unit:
        cv.rect(x0 + 2, y0 + 6, x1 - 2, y0 + 14, 4)
        for k in range(3):  # the punch unit's dies
            cv.rect(x0 + 4 + k * 5, y0 + 9, x0 + 6 + k * 5, y0 + 11, WHITE)
    if saddle:
        # the booklet tray low at its side and a folded booklet on it
        cv.rect(x0 + 2, y1 - 18, x1 - 2, y1 - 4, 15)
        cv.frame(x0 + 2, y1 - 18, x1 - 2, y1 - 4, INK)
        cv.line(x0 + 6, y1 - 8, x1 - 6, y1 - 12, INK)


def finisher_trays(cv):
    """The trays of a finisher, and the bridge that carries the paper to it over the body."""
    bx0, by0, _, _ = BODY
    cv.rect(bx0 - 4, by0 + 10, bx0 + 6, by0 + 14, 4)  # the bridge
    for y in (by0 + 2, by0 + 24):
        cv.line(1, y + 6, 6, y, INK)
        cv.line(1, y + 7, 6, y + 1, INK)


def device_part(part, w, h):
    cv = Canvas(w, h)
    bx0, by0, bx1, by1 = BODY
    if part == 'body':
        device_body(cv)
    elif part == 'feed1':
        feed_unit(cv, 1)
    elif part == 'feed2':
        feed_unit(cv, 2)
    elif part in ('finisher', 'finisher-punch'):
        finisher(cv, punch_unit=part == 'finisher-punch')
    elif part == 'hanging':
        finisher(cv, hanging=True)
    elif part == 'saddle':
        finisher(cv, saddle=True)
    elif part == 'finisher-trays':
        finisher_trays(cv)
    elif part == 'separator':
        cv.rect(bx0 + 6, by0 + 2, bx1 - 14, by0 + 6, 8)  # a tray above the exit slot
        cv.frame(bx0 + 6, by0 + 2, bx1 - 14, by0 + 6, INK)
    elif part == 'separator-lower':
        cv.rect(bx0 + 6, by0 + 16, bx1 - 14, by0 + 19, 8)
        cv.frame(bx0 + 6, by0 + 16, bx1 - 14, by0 + 19, INK)
    elif part == 'stacker':
        cv.rect(bx0 - 16, by0 + 14, bx0, by0 + 18, 8)  # a tray that shifts each set
        cv.frame(bx0 - 16, by0 + 14, bx0, by0 + 18, INK)
        cv.line(bx0 - 14, by0 + 12, bx0 - 10, by0 + 12, INK)
    elif part == 'duplex':
        cv.rect(bx1, by0 + 20, bx1 + 8, by1 - 16, 15)
        cv.frame(bx1, by0 + 20, bx1 + 8, by1 - 16, INK)
        cv.line(bx1 + 2, by0 + 26, bx1 + 2, by1 - 22, 6)  # the paper's way back
        arrowhead(cv, bx1 + 2, by0 + 25, 0, -1, 2, 6)
    elif part.startswith('drawer'):  # one drawer of the feed units alone: 2, 3 or 4
        y = drawer_top(int(part[6:]) - 1)
        drawer(cv, bx0 + 2, y, bx1 - 2, y + DRAWER_H)
    elif part == 'paper-lcf':
        cv.rect(bx0 + 2, LCF_ROWS[0] + 3, bx1 - 2, LCF_ROWS[0] + 5, WHITE)
        cv.frame(bx0 + 2, LCF_ROWS[0] + 3, bx1 - 2, LCF_ROWS[0] + 5, 5)
    elif part == 'paper-bypass':
        cv.line(bx1 + 2, by1 - 26, bx1 + 10, by1 - 30, 5)
    elif part.startswith('paper'):  # the paper loaded in drawer 1 to 4
        y = drawer_top(int(part[5:]) - 1)
        cv.rect(bx0 + 4, y + 2, bx1 - 4, y + 4, WHITE)
        cv.frame(bx0 + 4, y + 2, bx1 - 4, y + 4, 5)
    elif part == 'lcf':  # the large-capacity feeder: one deep drawer under the body
        drawer(cv, bx0, LCF_ROWS[0], bx1, LCF_ROWS[1])
        for y in range(LCF_ROWS[0] + 4, LCF_ROWS[1] - 4, 4):  # its tall stack of paper
            cv.rect(bx0 + 20, y, bx0 + 30, y + 1, WHITE)
    elif part == 'extlcf':  # the external one, beside the body
        cv.rect(bx1 + 1, by0 + 30, w - 2, by1, 15)
        cv.frame(bx1 + 1, by0 + 30, w - 2, by1, INK)
        cv.rect(bx1 + 3, by0 + 32, w - 4, by0 + 34, WHITE)
    elif part == 'bypass':  # the tray folded out of the body's side
        cv.line(bx1, by1 - 24, min(w - 2, bx1 + 12), by1 - 30, INK)
        cv.line(bx1, by1 - 23, min(w - 2, bx1 + 12), by1 - 29, INK)
        cv.line(bx1 + 2, by1 - 26, min(w - 2, bx1 + 10), by1 - 30, WHITE)
    elif part == 'inserter':  # a tray on top of the finisher
        cv.rect(6, by0 - 14, bx0 - 4, by0 - 8, 15)
        cv.frame(6, by0 - 14, bx0 - 4, by0 - 8, INK)
        cv.rect(8, by0 - 16, bx0 - 8, by0 - 14, WHITE)
    elif part in ('exit-upper', 'exit-lower'):
        y = by0 + 2 if part == 'exit-upper' else by0 + 10
        cv.rect(bx0 + 4, y, bx1 - 12, y + 2, 13)
    elif part == 'cabinet':  # a stand under the drawers
        cv.rect(bx0, LCF_ROWS[1], bx1, h - 2, 4)
        cv.frame(bx0, LCF_ROWS[1], bx1, h - 2, INK)
    elif part == 'all':
        for p in ('finisher-trays', 'finisher-punch', 'body', 'feed2', 'duplex'):
            sub = device_part(p, w, h)
            for y in range(h):
                for x in range(w):
                    if sub.px[y][x]:
                        cv.px[y][x] = sub.px[y][x]
    else:
        raise DescriptionError('no device part ' + part)
    return cv


def draw_tray_mark(kind, tray, w, h):
    """A mark the pane draws over the device picture on one paper source: selected (a grey plate
    on the drawer's front), thick paper (a star) and recycled paper (a turning arrow) at the
    drawer's right end, the bypass tray's bar."""
    cv = Canvas(w, h)
    x0, _, x1, _ = BODY
    if tray == 'lcf':
        top, bottom = (LCF_ROWS[0] + LCF_ROWS[1]) // 2 - 6, (LCF_ROWS[0] + LCF_ROWS[1]) // 2 + 6
    elif tray != 'bypass':
        top = drawer_top(int(tray) - 1)
        bottom = top + DRAWER_H
    mx, my = x1 - 20, None if tray == 'bypass' else (top + bottom) // 2
    if kind == 'selected':
        cv.rect(x0 + 3, top + 1, x0 + 18, bottom - 1, 4)
        cv.frame(x0 + 3, top + 1, x0 + 18, bottom - 1, INK)
    elif kind == 'thick':
        for k in range(-4, 5):
            cv.put(mx + k, my, 13)
            cv.put(mx, my + k, 13)
            if abs(k) < 4:
                cv.put(mx + k, my + k, 13)
                cv.put(mx + k, my - k, 13)
    elif kind == 'recycled':
        cv.disc(mx, my, 4, 7, ring=True)
        cv.rect(mx - 1, my - 5, mx + 2, my - 3, 15)  # the ring's opening
        arrowhead(cv, mx + 2, my - 4, 1, 0, 3, 7)
    elif kind == 'bar':  # on the bypass tray folded out of the body's side
        for k in range(12):
            cv.rect(x1 + k, BODY[3] - 24 - k // 2 - 2, x1 + k + 1, BODY[3] - 24 - k // 2 + 1, 6)
    else:
        raise DescriptionError('no tray mark ' + kind)
    return cv


def draw_tab_sheet(w, h):
    """The corner of a tab sheet: the tab with its extension measured above it, and a letter
    shifted towards the tab."""
    cv = Canvas(w, h)
    sx1, ty0, ty1 = w - 40, h // 3, h // 3 + 30
    page(cv, 8, 24, sx1, h - 4, lines=False)
    cv.rect(sx1 - 1, ty0, sx1 + 24, ty1, EXTRA['TAB'])
    cv.frame(sx1 - 1, ty0, sx1 + 24, ty1, FRAME)
    dimension(cv, sx1, ty0 - 8, sx1 + 23, ty0 - 8, 6)  # the tab's extension
    cv.text('A', sx1 - 44, ty0 + 4, 4, INK)
    cv.text('A', sx1 - 76, ty0 + 4, 4, 5)  # where the letter stood before the shift
    dimension(cv, sx1 - 70, ty1 + 10, sx1 - 38, ty1 + 10, 6)
    return cv


def draw_strip(ids, w, h, contents):
    """Icons side by side on the strip's white ground, each as its own picture draws it."""
    cv = Canvas(w, h)
    step = w // len(ids)
    for k, ident in enumerate(ids):
        if ident not in contents or not contents[ident].startswith('icon:'):
            raise DescriptionError(f'strip: {ident} is no icon')
        icon = draw_icon(contents[ident][5:], 32, 32)
        ox, oy = k * step + (step - 32) // 2, (h - 32) // 2
        for y in range(32):
            for x in range(32):
                if icon.px[y][x]:
                    cv.put(ox + x, oy + y, icon.px[y][x])
    return cv


def draw(ident, w, h, content, names=None, contents=None, ground=(255, 0, 0)):
    cv = Canvas(w, h)
    if content == 'empty':
        return cv
    if content.startswith('icon:'):
        return draw_icon(content[5:], w, h)
    if content == 'layout':
        if names is None or ident not in names:
            raise DescriptionError(f'layout: the picture table does not name {ident}')
        return draw_named(names[ident], w, h)
    if content.startswith('tray:'):
        return draw_tray_mark(*content[5:].split(':'), w, h)
    if content == 'spare':  # an id no window shows: a blank page
        page(cv, *Sheet(w, h, h >= w).box(), lines=False)
    elif content == 'tabsheet':
        return draw_tab_sheet(w, h)
    elif content.startswith('strip:'):
        return draw_strip([int(v) for v in content[6:].split(',')], w, h, contents or {})
    elif content.startswith('symbol:'):
        return draw_symbol(content[7:], w, h)
    elif content.startswith('scale:'):
        return draw_scale(content[6:], w, h)
    elif content.startswith('device:'):
        return device_part(content[7:], w, h)
    elif content == 'dimensions':
        return draw_dimensions(w, h)
    elif content == 'swatch':
        return draw_swatch(w, h, ground)
    else:
        raise DescriptionError('unknown content ' + content)
    return cv


def write_bmp(path, cv, bits, colours):
    w, h = cv.w, cv.h
    if cv.extra and bits == 4:
        raise DescriptionError(f'{path}: a 16-colour picture has no shades of its own')
    colours = list(colours)
    for k, v in cv.extra.items():
        colours[k] = v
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
        contents = {i: g[9] for g in groups for i in range(g[1], g[2] + 1)}
        script = ['// Written by mkbitmaps.py from bitmaps.txt; do not edit.']
        for n, first, last, w, h, dw, dh, bits, ground, content in groups:
            for k, ident in enumerate(range(first, last + 1)):
                if ident in seen:
                    raise DescriptionError(f'{argv[1]}:{n}: picture {ident} is described twice')
                seen.add(ident)
                cv = draw(ident, w + k * dw, h + k * dh, content, names, contents, ground)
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
