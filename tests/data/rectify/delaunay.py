#!/usr/bin/python3
# Delaunay triangles of the points of a file (one "x y" a line) by scipy (Qhull), one line of
# three point indices (ascending) per triangle, the lines sorted.
import sys

import numpy as np
from scipy.spatial import Delaunay

points = np.loadtxt(sys.argv[1], ndmin=2)
for tri in sorted(tuple(sorted(int(i) for i in s)) for s in Delaunay(points).simplices):
    print(*tri)
