"""Checks of g_kestrum_scatter_regions.sh: region layers, ids and the window's cells."""
import re
import sys

import numpy as np
from osgeo import gdal

from checks import check, finish, step_blocks

work = sys.argv[1]
out = open(f"{work}/out.txt").read().splitlines()


def blocks(word):
    """The output of each step of that word, in order."""
    return step_blocks(out, word)


def regions(block):
    """Per window: (box, ids) of each region."""
    windows = []
    for line in block:
        if line.startswith("scatter "):
            windows.append([])
        m = re.match(r"  region (\d+) .* box (\S+) (\S+) (\S+) (\S+) colour .* ids(.*)", line)
        if m:
            windows[-1].append((tuple(float(v) for v in m.groups()[1:5]), int(m.group(1)),
                                [int(v) for v in m.group(6).split()]))
    return windows


shown = blocks("scatter")
check(len(shown) == 5, "%d scatter blocks" % len(shown))
first = regions(shown[0])
check(len(first) == 1 and len(first[0]) == 1, "one window, one region: %s" % first)
box, own, ids = first[0][0]
layers = [l for l in shown[0] if l.startswith("layer ")]
check(len(layers) == 1, "one region layer: %s" % layers)
m = re.match(r"layer (\d+) type 11 colour 255 0 0 bands 1 2: Scatter region \| (.*)", layers[0])
check(m is not None and int(m.group(1)) == own, "region layer: %s" % layers)
if m:
    numbers = re.findall(r"i[12] [<>] ([-0-9.]+)\)", m.group(2))
    check([float(v) for v in numbers] == list(box), "formula %s, box %s" % (m.group(2), box))
check("IsScattergramRegion\t= Yes" in open(f"{work}/saved.alg").read(),
      "the saved algorithm does not mark the region layer")

# The window (pseudocolour, 1:1) shows the region colour (255, 0, 0) exactly on gdal_calc's cells.
mask = gdal.Open(f"{work}/mask.tif").ReadAsArray() == 1
raw = open(f"{work}/window.ppm", "rb").read().split(b"\n", 3)
w, h = (int(v) for v in raw[1].split())
picture = np.frombuffer(raw[3], dtype=np.uint8).reshape(h, w, 3)
marked = (picture == (255, 0, 0)).all(axis=2)
# Outside the region only the pseudocolour table's last entry, band 1 at 255, is that red too.
band1 = np.fromfile(f"{work}/two", dtype=np.uint8).reshape(h, 2, w)[:, 0, :]
marked[~mask & (band1 == 255)] = False
check(mask.any() and int((marked != mask).sum()) == 0,
      "%d cells marked, %d by gdal_calc, %d differ" % (marked.sum(), mask.sum(),
                                                       (marked != mask).sum()))

# The clone shows the same box; both windows' ids name both objects.
cloned = regions(shown[1])
check(len(cloned) == 2 and [r[0] for r in cloned[1]] == [box], "clone: %s" % cloned)
if len(cloned) == 2 and cloned[1]:
    pair = [own, cloned[1][0][1]]
    check(cloned[0][0][2] == pair and cloned[1][0][2] == pair, "ids after cloning: %s" % cloned)

# The colour chosen with the first window's box selected: the box, its mirror and its layer.
recoloured = [l for l in shown[2] if l.startswith("  region ") or l.startswith("layer ")]
check(len(recoloured) == 3 and all(" colour 0 200 40 " in l for l in recoloured),
      "after choosing a colour: %s" % recoloured)

# Three windows: two of "two", the third of "other" with a region of its own.
three = regions(shown[3])
check(len(three) == 3, "three windows: %s" % three)
if len(three) == 3 and three[2]:
    other = three[2][0][1]
    check(three[2][0][2] == [0, 0, other], "ids of the other dataset's region: %s" % three[2])
    # Closing the first window: its id goes from every array.
    after = regions(shown[4])
    check(len(after) == 2 and [r[0] for r in after[0]] == [box], "after closing: %s" % after)
    if len(after) == 2 and after[0] and after[1]:
        clone_id = after[0][0][1]
        check(after[0][0][2] == [clone_id, 0], "clone's ids: %s" % after[0])
        check(after[1][0][2] == [0, other], "other dataset's ids: %s" % after[1])
finish()
