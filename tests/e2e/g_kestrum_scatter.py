"""Checks of g_kestrum_scatter.sh: saved scattergrams against numpy.histogram2d."""
import os
import sys

import numpy as np

from checks import check, finish

work = sys.argv[1]
out = open(f"{work}/out.txt").read().splitlines()


def expected(gdal, w, h):
    """White (255) where no resampled cell falls in the pixel's bin, else black (0)."""
    cells = np.fromfile(gdal, dtype=np.uint8).reshape(h, 2, w)
    # One bin per value when the 256 values fit the width (height), else one per pixel.
    nx = 256 if 256 < w else w
    ny = 256 if 256 < h else h
    counts, _, _ = np.histogram2d(cells[:, 0, :].ravel(), cells[:, 1, :].ravel(), bins=[nx, ny],
                                  range=[[0, 256], [0, 256]])
    # Pixel (r, c): bin column trunc(c * nx / w), bin row trunc(r * ny / h), rows top first.
    cols = (np.arange(w) * nx // w) if nx != w else np.arange(w)
    rows = (np.arange(h) * ny // h) if ny != h else np.arange(h)
    occupied = counts[:, ::-1].T[rows][:, cols] > 0
    return np.where(occupied, 0, 255).astype(np.uint8)


for i, (name, area) in enumerate((("wide", sys.argv[2]), ("narrow", sys.argv[3]))):
    w, h = (int(v) for v in area.split())
    saved = np.fromfile(f"{work}/{name}", dtype=np.uint8)
    check(saved.size == w * h * 3, "%s: %d bytes for %d x %d" % (name, saved.size, w, h))
    if saved.size != w * h * 3:
        continue
    saved = saved.reshape(h, 3, w)
    want = expected(f"{work}/gdal{i}", w, h)
    for band in range(3):
        differ = int((saved[:, band, :] != want).sum())
        check(differ == 0, "%s band %d: %d pixels differ from numpy" % (name, band + 1, differ))
    check(0 < int((want == 0).sum()) < w * h, "%s: occupied and empty bins both shown" % name)
    header = open(f"{work}/{name}.kss").read()
    check("Unsigned8BitInteger" in header and "NrOfBands\t= 3" in header,
          "%s header: %s" % (name, header))

# The failed save: its notice, and no algorithm or vector file beside the directory.
at = out.index("step: scatter-save %s/adir.kss" % work) if "step: scatter-save %s/adir.kss" % work in out else -1
notices = [l for l in out[at + 1:] if l.startswith("notice:")][:1] if at >= 0 else []
check(notices and "Output range" not in notices[0], "no notice for the failed save: %s" % notices)
check(not os.path.exists(f"{work}/adir.alg") and not os.path.exists(f"{work}/adir_mean_vecs.ksv"),
      "a failed save wrote its algorithm")

check("notice: Output range must be >= 0" in out, "no range message")
scatter = [l for l in out if l.startswith("scatter 0")]
check(len(scatter) == 3 and "limits 0 255 0 255" in scatter[-1],
      "limits after a maximum below the minimum: %s" % scatter[-1:])
check("text: x_max_text = 255.000" in out, "x_max_text restored: %s" %
      [l for l in out if l.startswith("text:")])
finish()
