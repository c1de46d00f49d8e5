#!/usr/bin/env python3
"""Draws the algorithm window's icons as PNG images (deterministic):
  src/g_kestrum/ui/tree_icons/<file>.png  the tree's layer icons 14 x 14, surface icons 16 x 16,
  the expand and collapse boxes 9 x 9 (an inactive icon is its active one faded to grey), and
  the window's toolbar glyphs 16 x 16 (tool_<name>.png).
The tree's files are packed into the program's dictionary "Images" (src/g_kestrum/CMakeLists.txt
names them); the toolbar's are the icons of the window's Designer file.

usage: gen_tree_icons.py [source root]
"""
import math
import os
import sys

from rgba_png import png

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..")
CLEAR = (0, 0, 0, 0)
INK = (40, 40, 40, 255)

# Layer types: file stem, image name, fill colour, letter strokes (x0, y0, x1, y1 on a 14 grid).
LAYERS = [
    ("none", "None", (190, 190, 190)),
    ("unknown", "Unknown", (160, 160, 160)),
    ("red", "Red Layer", (215, 60, 60)),
    ("green", "Green Layer", (60, 170, 70)),
    ("blue", "Blue Layer", (60, 90, 215)),
    ("hue", "Hue Layer", (200, 120, 200)),
    ("sat", "Sat Layer", (230, 170, 60)),
    ("int", "Int Layer", (235, 235, 235)),
    ("pseudo", "Pseudo Layer", (120, 200, 200)),
    ("height", "Height Layer", (150, 110, 70)),
    ("classdisplay", "ClassDisplay Layer", (180, 200, 90)),
    ("classification", "Classification Layer", (120, 160, 90)),
    ("link", "Link Layer", (230, 210, 120)),
]
VECTORS = [("dv", "DV Layer", (90, 150, 110)), ("gv", "GV Layer", (110, 130, 170))]


def sheet(colour, size=14):
    """A layer: a filled card with a dark frame and a highlight stripe."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            if x in (1, size - 2) and 2 <= y <= size - 3 or y in (2, size - 3) and 1 <= x <= size - 2:
                row.append(INK)
            elif 1 < x < size - 2 and 2 < y < size - 3:
                shade = 30 if y == 3 else 0
                row.append(tuple(min(255, c + shade) for c in colour) + (255,))
            else:
                row.append(CLEAR)
        rows.append(row)
    return rows


def faded(rows):
    out = []
    for row in rows:
        out.append([p if p[3] == 0 else (lambda g: (g, g, g, 255))(
            int(185 + (0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]) * 0.25)) for p in row])
    return out


def surface(colour):
    """Two stacked cards, 16 x 16."""
    rows = [[CLEAR] * 16 for _ in range(16)]
    for dx, dy in ((4, 0), (0, 5)):
        for y in range(10):
            for x in range(12):
                edge = x in (0, 11) or y in (0, 9)
                rows[dy + y + 1][dx + x] = INK if edge else colour + (255,)
    return rows


def box(minus_only):
    rows = [[(255, 255, 255, 255)] * 9 for _ in range(9)]
    for i in range(9):
        rows[0][i] = rows[8][i] = rows[i][0] = rows[i][8] = (110, 110, 110, 255)
    for i in range(2, 7):
        rows[4][i] = INK
        if not minus_only:
            rows[i][4] = INK
    return rows


def glyph(*layers, size=16):
    """Each layer is (inside(x, y), colour); later layers paint over earlier ones."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            c = CLEAR
            for inside, colour in layers:
                if inside(x + 0.5, y + 0.5):
                    c = colour + (255,) if len(colour) == 3 else colour
            row.append(c)
        rows.append(row)
    return rows


def seg(x0, y0, x1, y1, w=0.9):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= w
    return inside


def ring(cx, cy, r, w=0.9):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) < w


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def frame(x0, y0, x1, y1):
    return lambda x, y: rect(x0, y0, x1, y1)(x, y) and not rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1)(x, y)


def both(*fs):
    return lambda x, y: any(f(x, y) for f in fs)


def arrow(up):
    tip, base = (2, 14) if up else (14, 2)
    d = 1 if up else -1
    return both(seg(8, tip, 8, base), seg(8, tip, 3, tip + 5 * d), seg(8, tip, 13, tip + 5 * d))


DARK = (50, 50, 50)
TOOLS = {
    "refresh": glyph((lambda x, y: ring(8, 8, 5.5)(x, y) and not (x > 8 and y < 8), (40, 140, 60)),
                     (both(seg(13.5, 8, 11, 5.5), seg(13.5, 8, 16, 5.5)), (40, 140, 60))),
    "clip": glyph((both(rect(2, 9, 4, 14), rect(6, 4, 8, 14), rect(10, 6, 12, 14)), (70, 120, 190)),
                  (seg(1, 3, 15, 3, 0.6), (200, 60, 60)), (seg(1, 15, 15, 15, 0.6), DARK)),
    "stop": glyph((disc(8, 8, 6.5), (200, 40, 40)), (rect(5, 7, 11, 9), (255, 255, 255))),
    "on_off": glyph((lambda x, y: ring(8, 9, 5.5)(x, y) and not (6 < x < 10 and y < 7), DARK),
                    (seg(8, 2, 8, 8), DARK)),
    "prefs": glyph((disc(8, 8, 6.5), (120, 120, 130)), (disc(8, 8, 2.5), CLEAR),
                   (both(rect(7, 0, 9, 2), rect(7, 14, 9, 16), rect(0, 7, 2, 9), rect(14, 7, 16, 9)),
                    (120, 120, 130))),
    "cut": glyph((both(ring(4.5, 12, 2.2, 0.8), ring(11.5, 12, 2.2, 0.8)), DARK),
                 (both(seg(5.5, 10, 11, 2), seg(10.5, 10, 5, 2)), (90, 90, 100))),
    "copy": glyph((rect(2, 2, 10, 11), (250, 250, 250)), (frame(2, 2, 10, 11), DARK),
                  (rect(6, 5, 14, 14), (250, 250, 250)), (frame(6, 5, 14, 14), DARK)),
    "paste": glyph((rect(3, 3, 13, 15), (190, 150, 90)), (frame(3, 3, 13, 15), DARK),
                   (rect(6, 1, 10, 4), (120, 120, 120)), (rect(5, 7, 11, 13), (250, 250, 250))),
    "duplicate": glyph((rect(2, 2, 10, 10), (120, 160, 220)), (frame(2, 2, 10, 10), DARK),
                       (rect(6, 6, 14, 14), (120, 160, 220)), (frame(6, 6, 14, 14), DARK)),
    "new_surface": glyph((rect(1, 6, 11, 14), (120, 160, 220)), (frame(1, 6, 11, 14), DARK),
                         (both(rect(12, 0, 13, 7), rect(9, 3, 16, 4)), (40, 140, 60))),
    "move_up": glyph((arrow(True), (50, 90, 170))),
    "move_down": glyph((arrow(False), (50, 90, 170))),
    "geopos": glyph((ring(8, 8, 5), DARK), (both(seg(8, 0, 8, 5), seg(8, 11, 8, 16), seg(0, 8, 5, 8),
                                                 seg(11, 8, 16, 8)), DARK), (disc(8, 8, 1.2), (200, 40, 40))),
    "annot": glyph((seg(3, 13, 12, 4, 1.6), (230, 170, 40)), (seg(12, 4, 14, 2, 1.6), (200, 60, 60)),
                   (seg(2, 14, 3, 13, 0.8), DARK)),
}


def main():
    out = os.path.join(ROOT, "src", "g_kestrum", "ui", "tree_icons")
    os.makedirs(out, exist_ok=True)
    files = {}
    for stem, name, colour in LAYERS:
        files[stem] = sheet(colour)
        files[stem + "_inactive"] = faded(sheet(colour))
    for stem, name, colour in VECTORS:
        files[stem] = sheet(colour)
    files["surface"] = surface((120, 160, 220))
    files["surface_inactive"] = faded(surface((120, 160, 220)))
    files["open"] = box(False)
    files["close"] = box(True)
    for name, pixels in TOOLS.items():
        files["tool_" + name] = pixels
    for stem, pixels in files.items():
        with open(os.path.join(out, stem + ".png"), "wb") as f:
            f.write(png(pixels))


if __name__ == "__main__":
    main()
