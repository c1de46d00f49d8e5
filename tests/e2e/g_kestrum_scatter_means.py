"""Checks of g_kestrum_scatter_means.sh: classes, means and ellipses against numpy."""
import math
import os
import re
import sys

import numpy as np
from osgeo import gdal

from checks import check, finish, step_blocks

work = sys.argv[1]
out = open(f"{work}/out.txt").read().splitlines()
shown = step_blocks(out, "scatter")
check(len(shown) == 4, "%d scatter blocks" % len(shown))

# The block's values, as gdal_translate cut them out.
block = gdal.Open(f"{work}/block").ReadAsArray().astype(float)
bx, by = block[0].ravel(), block[1].ravel()
mean = (bx.mean(), by.mean())
cov = np.cov(bx, by)
sd = (math.sqrt(cov[0, 0]), math.sqrt(cov[1, 1]))
corr = cov[0, 1] / (sd[0] * sd[1])
area = re.search(r" area (\d+) (\d+) ", shown[0][0] if shown and shown[0] else "")
W, H = (int(v) for v in area.groups()) if area else (256, 256)
# Values 0 to 255 over the drawing area: rectangles and points of an integer input.
sx, sy = (W / 256 if 256 < W else W / 255), (H / 256 if 256 < H else H / 255)


def bin_of(v, pixels):
    return int(v) if 256 < pixels else int(v * pixels / 256)


def objects(lines):
    found = []
    for line in lines:
        m = re.match(r"  object kind (\d) name (\S*) rect (\S+) (\S+) \S+ \S+ colour (\d+) (\d+) "
                     r"(\d+) dark \d bands \S+ \S+(.*)", line)
        if m:
            pts = [float(v) for v in re.findall(r"p\d+ (\S+) (\S+)", m.group(8)) for v in v]
            found.append((int(m.group(1)), m.group(2), float(m.group(3)), float(m.group(4)),
                          tuple(int(m.group(i)) for i in (5, 6, 7)), pts))
    return found


def check_ellipse(kind, pts):
    """The ellipse's axes and correlation from its points at t = 0, pi/2, pi."""
    x0, y0, x16, y16, x32, y32 = pts[0], pts[1], pts[2], pts[3], pts[4], pts[5]
    cx, cy = (x0 + x32) / 2 / sx, (y0 + y32) / 2 / sy
    k_sx = (x0 - x32) / 2 / sx
    k_sy_r, k_sy_s = y0 / sy - cy, y16 / sy - cy
    k_sy = math.hypot(k_sy_r, k_sy_s)
    check(abs(cx - mean[0]) <= 1 and abs(cy - mean[1]) <= 1, "kind %d centre %s, numpy %s"
          % (kind, (cx, cy), mean))
    check(abs(k_sx / 2.448 - sd[0]) <= 0.03 * sd[0] and abs(k_sy / 2.448 - sd[1]) <= 0.03 * sd[1],
          "kind %d deviations %s, numpy %s" % (kind, (k_sx / 2.448, k_sy / 2.448), sd))
    check(abs(k_sy_r / k_sy - corr) <= 0.03, "kind %d correlation %g, numpy %g"
          % (kind, k_sy_r / k_sy, corr))


def check_marker(kind, x, y):
    check(abs(x / sx - mean[0]) <= 1 and abs(y / sy - mean[1]) <= 1,
          "kind %d marker at %s, numpy means %s" % (kind, (x / sx, y / sy), mean))


# The shapes as classes: the name with a quote is left out with its two-line warning.
check(any(l.startswith("notice: Internal error: could not process region \\na'b\\n") for l in out),
      "no two-line warning for a'b")
classes = [l for l in shown[0] if l.startswith("  classes")]
check(classes == ["  classes 1 layers 3 colours 0 0 255 | x_axis_inregion | "
                  "if (INREGION('Water')) then 1 else  NULL"], "classes: %s" % classes)

# In solid colour, bins showing the class colour are value pairs of the block's cells, and most of them show it.
picture = np.fromfile(f"{work}/classes", dtype=np.uint8).reshape(H, 3, W)
blue = (picture[:, 0] == 0) & (picture[:, 1] == 0) & (picture[:, 2] == 255)
rows, cols = np.nonzero(blue)
pairs = set((bin_of(x, W), bin_of(y, H)) for x, y in zip(bx, by))
got = set(zip(cols.tolist(), (H - 1 - rows).tolist()))
check(got and got <= pairs and len(got) >= len(pairs) // 2,
      "%d class bins, %d outside the block's %d value pairs" % (len(got), len(got - pairs),
                                                                len(pairs)))
check(not os.path.exists(f"{work}/classes_mean_vecs.ksv"),
      "a scattergram without means wrote a vector file")

# Means and ellipses of the selection, then of the ellipse dataset.
# Every region of the selection has its pair, the one left out of the classes too.
selection = objects(shown[1])
check([(o[0], o[1]) for o in selection] == [(1, "Water"), (2, "Water"), (1, "a'b"), (2, "a'b")],
      "selection: %s" % [(o[0], o[1]) for o in selection])
selection = selection[:2]
for kind, name, x, y, colour, pts in selection:
    check(colour == (0, 0, 255), "kind %d colour %s" % (kind, colour))
    check_marker(kind, x, y) if kind == 1 else check_ellipse(kind, pts)
dataset = [o for o in objects(shown[2]) if o[1] == "Water"]
check([o[0] for o in dataset] == [3, 4], "dataset objects: %s" % [o[:2] for o in dataset])
for kind, name, x, y, colour, pts in dataset:
    check_marker(kind, x, y) if kind == 3 else check_ellipse(kind, pts)

# The vector file: Water's marker and ellipse in order, the marker's centre at the means.
data = open(f"{work}/means_mean_vecs").read()
names = re.findall(r'^\w+\("([^"]*)"', data, re.M)
water = [n for n in names if n.startswith("Water")]
check(water == ["Waterbackground_box", "Watervert_line", "Waterhoriz_line", "Water"],
      "vector objects: %s" % names)
m = re.search(r'box\("Waterbackground_box",([-\d.]+),([-\d.]+),([-\d.]+),([-\d.]+),', data)
if check(m is not None, "no backing box"):
    x1, y1, x2, y2 = (float(v) for v in m.groups())
    check_marker(3, (x1 + x2) / 2, H - (y1 + y2) / 2)
alg = open(f"{work}/means.alg").read()
check('Dataset\t\t= "means_mean_vecs.ksv"' in alg and alg.count("Stream Begin") == 4,
      "the algorithm has no annotation layer over its three bands")

# The second save to an existing name asks, and "no" writes nothing.
check(out.count("question: File Exists. \\nDo You Wish to Overwrite this File ?") == 1,
      "overwrite question asked %d times" % out.count(
          "question: File Exists. \\nDo You Wish to Overwrite this File ?"))

# Deselecting everything removes the class layer.
check(not any(l.startswith("  classes") for l in shown[3]), "classes after deselecting")
finish()
