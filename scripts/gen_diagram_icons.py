#!/usr/bin/env python3
"""Draws the process diagram's icons as PNG images (deterministic):
  src/g_kestrum/ui/diagram_icons/<name>.png  24 x 24 coloured glyphs on transparency

usage: gen_diagram_icons.py [source root]
"""
import math
import os
import sys

from rgba_png import png

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..")
SIZE = 24
CLEAR = (0, 0, 0, 0)
INK = (40, 40, 40, 255)
GREY = (150, 150, 150, 255)



def draw(*layers):
    """Each layer is (inside(x, y), colour); later layers paint over earlier ones."""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            c = CLEAR
            for inside, colour in layers:
                if inside(x + 0.5, y + 0.5):
                    c = colour
            row.append(c)
        rows.append(row)
    return rows


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def frame(x0, y0, x1, y1, w=1.0):
    return lambda x, y: rect(x0, y0, x1, y1)(x, y) and not rect(x0 + w, y0 + w, x1 - w,
                                                                  y1 - w)(x, y)


def ring(cx, cy, r, w=1.0):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) < w


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def segment(x0, y0, x1, y1, w=1.0):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= w
    return inside


def any_of(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def grid3(colour):
    cells = [rect(3 + 6 * i, 3 + 6 * j, 8 + 6 * i, 8 + 6 * j) for i in range(3) for j in range(3)]
    return (any_of(*cells), colour)


def sigma(colour):
    return (any_of(segment(6, 4, 17, 4), segment(6, 4, 12, 12), segment(12, 12, 6, 20),
                   segment(6, 20, 17, 20)), colour)


def curve(x, y):
    # An S-shaped response curve across the box.
    t = (x - 4) / 16
    if not 0 <= t <= 1:
        return False
    return abs(y - (20 - 16 / (1 + math.exp(-10 * (t - 0.5))))) < 1.3


def sun(colour, filled):
    rays = [segment(12 + 6 * math.cos(a), 12 + 6 * math.sin(a), 12 + 10 * math.cos(a),
                    12 + 10 * math.sin(a)) for a in [k * math.pi / 4 for k in range(8)]]
    body = disc(12, 12, 4.5) if filled else ring(12, 12, 4)
    return (any_of(body, *rays), colour)


ICONS = {
    "annotate": draw((segment(5, 19, 17, 7, 2.2), (230, 170, 40, 255)),
                     (segment(4, 20, 6, 18, 1.2), INK), (segment(17, 7, 19, 5, 2.2), (200, 60, 60, 255))),
    "dataset": draw((any_of(rect(5, 6, 19, 18)), (90, 140, 200, 255)),
                    (any_of(ring(12, 6, 0.1, 7.1)), (90, 140, 200, 255)),
                    (any_of(segment(5, 10, 19, 10), segment(5, 14, 19, 14)), (230, 240, 250, 255)),
                    (frame(5, 6, 19, 18), INK)),
    "formula": draw(sigma((40, 90, 160, 255))),
    "noformula": draw(sigma(GREY)),
    "histonly": draw((any_of(rect(4, 14, 7, 20), rect(9, 8, 12, 20), rect(14, 4, 17, 20),
                             rect(19, 12, 21, 20)), (70, 150, 70, 255)),
                     (segment(3, 21, 21, 21), INK)),
    "transform": draw((frame(3, 3, 21, 21), INK), (curve, (200, 80, 40, 255))),
    "notransform": draw((frame(3, 3, 21, 21), GREY), (segment(4, 20, 20, 4), GREY)),
    "kernel": draw(grid3((120, 80, 170, 255))),
    "nokernel": draw(grid3((200, 200, 200, 255))),
    "hotlinks": draw((any_of(ring(9, 12, 4.5, 1.2), ring(15, 12, 4.5, 1.2)), (40, 120, 180, 255))),
    "shade": draw(sun((235, 180, 20, 255), True)),
    "noshade": draw(sun(GREY, False)),
    "vector": draw((any_of(segment(3, 18, 9, 8), segment(9, 8, 15, 15), segment(15, 15, 21, 5)),
                    (40, 140, 90, 255)),
                   (any_of(disc(3, 18, 1.8), disc(9, 8, 1.8), disc(15, 15, 1.8), disc(21, 5, 1.8)),
                    INK)),
    "color": draw((rect(3, 3, 11, 11), (210, 50, 50, 255)), (rect(13, 3, 21, 11), (50, 170, 60, 255)),
                  (rect(8, 13, 16, 21), (50, 80, 210, 255))),
    "unknown": draw((frame(3, 3, 21, 21), GREY), (any_of(segment(7, 7, 17, 17), segment(7, 17, 17, 7)),
                                                  GREY)),
}


def main():
    out = os.path.join(ROOT, "src", "g_kestrum", "ui", "diagram_icons")
    os.makedirs(out, exist_ok=True)
    for name, pixels in ICONS.items():
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(png(pixels))


if __name__ == "__main__":
    main()
