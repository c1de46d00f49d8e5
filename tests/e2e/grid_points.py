#!/usr/bin/env python3
"""Scattered points of a non-planar surface, as "x y z" lines: grid_points.py N SEED X0 Y0 W H."""
import math
import random
import sys


def surface(x, y, x0, y0):
    u, v = (x - x0) / 700.0, (y - y0) / 900.0
    return 40 * math.sin(u) * math.cos(v) + 3 * u * u - 2 * u * v + 100


def main():
    n, seed = int(sys.argv[1]), int(sys.argv[2])
    x0, y0, w, h = (float(a) for a in sys.argv[3:7])
    rnd = random.Random(seed)
    for _ in range(n):
        x = round(x0 + rnd.random() * w, 3)
        y = round(y0 + rnd.random() * h, 3)
        print(f"{x:.3f} {y:.3f} {surface(x, y, x0, y0):.6f}")


main()
