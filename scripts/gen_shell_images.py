#!/usr/bin/env python3
"""Draws the main program's cursors and toolbar icons as PNG images (deterministic):
  src/g_kestrum/ui/cursors/<name>.png       16 x 16, black shapes with a white rim
  src/g_kestrum/ui/toolbar_icons/<name>.png 16 x 16 coloured glyphs on transparency

usage: gen_shell_images.py [source root]
"""
import math
import os
import sys

from rgba_png import png

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..")
SIZE = 16



def render(inside, colour=(0, 0, 0), rim=True):
    shape = [[inside(x, y) for x in range(SIZE)] for y in range(SIZE)]
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if shape[y][x]:
                row.append(colour + (255,))
            elif rim and any(0 <= x + dx < SIZE and 0 <= y + dy < SIZE and shape[y + dy][x + dx]
                             for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                row.append((255, 255, 255, 255))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def ring(cx, cy, r, w=1.2):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) < w


def lens(extra):
    glass = ring(6, 6, 4.5)
    handle = lambda x, y: 9 <= x <= 14 and abs((x - 9) - (y - 9)) <= 1 and y >= 9
    return lambda x, y: glass(x, y) or handle(x, y) or extra(x, y)


def arrow(x, y):
    return x >= 1 and y >= 1 and x <= y and y <= 11 and x <= 8 - (y - 11) // 2 or (
        4 <= x - (y - 9) // 2 <= 5 and 9 <= y <= 14)


def cross(cx, cy, r):
    return lambda x, y: (x == cx and abs(y - cy) <= r) or (y == cy and abs(x - cx) <= r)


CURSORS = {
    "zoom": lens(lambda x, y: False),
    "zoomin": lens(lambda x, y: (y == 6 and 4 <= x <= 8) or (x == 6 and 4 <= y <= 8)),
    "zoomout": lens(lambda x, y: y == 6 and 4 <= x <= 8),
    "pointer": arrow,
    "hand": lambda x, y: (4 <= x <= 12 and 7 <= y <= 14) or (x in (4, 6, 8, 10) and 2 <= y <= 7),
    "harrow_32": lambda x, y: y == 8 and 1 <= x <= 14 or abs(y - 8) <= 3 - min(x, 15 - x)
    and (x <= 3 or x >= 12),
    "hcursor_32": cross(8, 8, 7),
    "hnwse_32": lambda x, y: abs(x - y) <= 0 and 1 <= x <= 14 or (x + y <= 5) or (x + y >= 25),
    "pencil": lambda x, y: abs((x + y) - 15) <= 1 and 1 <= x <= 13,
    "inout": lambda x, y: ring(8, 8, 6)(x, y) or cross(8, 8, 2)(x, y),
    "3drotate": lambda x, y: ring(8, 8, 6)(x, y) and not (x > 10 and y < 6) or (
        x >= 11 and y <= 5 and x - y >= 7),
    "3dzoom": lambda x, y: (x == 8 and 1 <= y <= 14) or (abs(y - 3) <= 8 - x and y <= 5 and x < 8),
    "updown": lambda x, y: (x == 8 and 1 <= y <= 14) or (abs(x - 8) <= y - 1 and y <= 5) or (
        abs(x - 8) <= 14 - y and y >= 10),
    "block": lambda x, y: ring(8, 8, 6)(x, y) or (abs(x - 8) <= 1 and 3 <= y <= 8) or (
        8 <= x <= 12 and abs(y - 8) <= 0.5),
}

ICONS = {
    "Open": (lambda x, y: (2 <= x <= 13 and 5 <= y <= 13) and (x in (2, 13) or y in (5, 13))
             or (2 <= x <= 7 and y == 3) or (x in (2, 7) and 3 <= y <= 5), (176, 120, 0)),
    "New_Window": (lambda x, y: (1 <= x <= 14 and 2 <= y <= 13) and (x in (1, 14) or y in
                                                                     (2, 3, 13)), (0, 70, 160)),
    "Close_Window": (lambda x, y: abs(x - y) <= 0.5 and 3 <= x <= 12 or abs(x + y - 15) <= 0.5
                     and 3 <= x <= 12, (190, 0, 0)),
    "Refresh": (lambda x, y: ring(8, 8, 5)(x, y) and not (x > 8 and y < 7) or (
        x >= 10 and y <= 6 and x - y >= 6), (0, 130, 0)),
    "Stop": (lambda x, y: 3 <= x <= 12 and 3 <= y <= 12, (200, 0, 0)),
    "Exit": (lambda x, y: (2 <= x <= 8 and 2 <= y <= 13 and (x in (2, 8) or y in (2, 13))) or (
        y == 8 and 8 <= x <= 14) or (abs(y - 8) <= 14 - x <= 2), (80, 80, 80)),
    "Roam": (CURSORS["hand"], (90, 60, 20)),
    "Zoom": (CURSORS["zoom"], (0, 0, 0)),
    "Pointer": (arrow, (0, 0, 0)),
}


def main():
    cdir = os.path.join(ROOT, "src", "g_kestrum", "ui", "cursors")
    idir = os.path.join(ROOT, "src", "g_kestrum", "ui", "toolbar_icons")
    os.makedirs(cdir, exist_ok=True)
    os.makedirs(idir, exist_ok=True)
    for name, shape in CURSORS.items():
        with open(os.path.join(cdir, name + ".png"), "wb") as f:
            f.write(png(render(shape)))
    for name, (shape, colour) in ICONS.items():
        with open(os.path.join(idir, name + ".png"), "wb") as f:
            f.write(png(render(shape, colour, rim=False)))


if __name__ == "__main__":
    main()
