#!/usr/bin/env python3
"""Draws the GUI glue library's two drop cursors as 32 x 32 PNG images with transparency
(src/ksmguig/ui/cursors/gooddrop.png and baddrop.png):
  GoodDrop  an arrow with a small filled square beside it (a drop is accepted here)
  BadDrop   a circle with a slash through it (no drop here)
Both are black shapes with a white rim so that they show on any background. Output is
deterministic.

usage: gen_drop_cursors.py [output directory]
"""
import math
import os
import sys

from rgba_png import png

SIZE = 32
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "src", "ksmguig", "ui", "cursors")



def render(inside):
    """inside(x, y) -> True for the shape's pixels; the rim is the pixels next to them."""
    shape = [[inside(x, y) for x in range(SIZE)] for y in range(SIZE)]
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if shape[y][x]:
                row.append((0, 0, 0, 255))
            elif any(0 <= x + dx < SIZE and 0 <= y + dy < SIZE and shape[y + dy][x + dx]
                     for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                row.append((255, 255, 255, 255))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def good(x, y):
    # An arrow pointing up-left from (1, 1): a triangle and a stem, and a square at the lower
    # right.
    arrow = x >= 1 and y >= 1 and x <= y and y <= 15 and x <= 10 - (y - 15) // 3
    stem = 5 <= x - (y - 12) // 2 <= 7 and 12 <= y <= 20
    square = 18 <= x <= 27 and 20 <= y <= 29
    return arrow or stem or square


def bad(x, y):
    cx = cy = 15.5
    r = math.hypot(x - cx, y - cy)
    ring = 10.5 <= r <= 13.5
    slash = abs((x - cx) - (y - cy)) <= 2.0 and r <= 13.5
    return ring or slash


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, shape in (("gooddrop.png", good), ("baddrop.png", bad)):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(png(render(shape)))


if __name__ == "__main__":
    main()
