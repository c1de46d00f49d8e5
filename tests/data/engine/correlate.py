#!/usr/bin/python3
# Reads "rows cols" and a kernel of rows x cols values, then "lines cells" and the image, from the
# file named by the first argument; prints scipy.ndimage.correlate of the image (zero outside),
# one line of the image per output line, every value in full precision.
import sys

import numpy as np
from scipy import ndimage

words = open(sys.argv[1]).read().split()
rows, cols = int(words[0]), int(words[1])
kernel = np.array([float(v) for v in words[2:2 + rows * cols]]).reshape(rows, cols)
rest = words[2 + rows * cols:]
lines, cells = int(rest[0]), int(rest[1])
image = np.array([float(v) for v in rest[2:2 + lines * cells]]).reshape(lines, cells)
out = ndimage.correlate(image, kernel, mode="constant", cval=0.0)
for row in out:
    print(" ".join(repr(float(v)) for v in row))
