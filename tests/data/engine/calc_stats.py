#!/usr/bin/python3
# Statistics of a window of a raw band-interleaved-by-line dataset, as numpy computes them:
#   calc_stats.py <file> <dtype> <bands> <cells> <lines> <rate> [x0 y0 x1 y1]
# reads every rate-th row and column of the window [x0, x1) x [y0, y1) (the whole dataset by
# default) and prints one figure set a line: "<name> <values...>", the covariance row after row.
import sys

import numpy as np

path, dtype = sys.argv[1], sys.argv[2]
bands, cells, lines, rate = (int(v) for v in sys.argv[3:7])
x0, y0, x1, y1 = (int(v) for v in sys.argv[7:11]) if len(sys.argv) > 7 else (0, 0, cells, lines)
cube = np.fromfile(path, dtype=dtype).astype(np.float64).reshape(lines, bands, cells)
window = cube[y0:y1:rate, :, x0:x1:rate]
data = window.transpose(1, 0, 2).reshape(bands, -1)


def line(name, values):
    print(name, " ".join(repr(float(v)) for v in np.ravel(values)))


line("count", [data.shape[1] * rate * rate] * bands)
line("min", data.min(axis=1))
line("max", data.max(axis=1))
line("mean", data.mean(axis=1))
line("std1", data.std(axis=1, ddof=1))
line("cov", np.cov(data))
