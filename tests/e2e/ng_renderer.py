"""The renderer on the real Landsat 7 ETM+ subset as a native dataset with 5 m cells (its default
algorithm keeps the bytes): drawn into memory devices of 24, 32, 16, 15 and 8 bits and compared
with gdal_translate's pixels packed or dithered by numpy; the debounce of view changes, the
partial images every 75 lines, and destruction during a read."""
import os
import shutil
import subprocess
import tempfile

import numpy as np
from osgeo import gdal

from sample_checks import check, finish, sample

gdal.UseExceptions()
PROBE = os.path.join(os.environ["KESTRUM_TEST_BIN"], "ng_probe")
L7 = sample("L7_ETMs.tif")
work = tempfile.mkdtemp(dir=os.environ.get("KSMTMP"))
os.environ["KSM_REGISTRY_DIR"] = os.path.join(work, "registry")


def path(name):
    return os.path.join(work, name)


def run(*args):
    r = subprocess.run([PROBE] + [str(a) for a in args], capture_output=True, text=True,
                       cwd=work, timeout=300)
    check(r.returncode == 0, "ng_probe %s: status %d %s %s" % (
        " ".join(map(str, args)), r.returncode, r.stdout, r.stderr))
    return r.stdout


def native(name, srcwin=None):
    """A native dataset NAME.kss with 5 m cells over gdal_translate's band-interleaved copy."""
    options = ["-of", "ENVI", "-co", "INTERLEAVE=BIL"]
    if srcwin:
        options += ["-srcwin"] + [str(v) for v in srcwin]
    gdal.Translate(path(name), L7, options=options)
    ds = gdal.Open(path(name))
    x0, _, _, y0, _, _ = ds.GetGeoTransform()
    bands = "".join('\t\tBandId Begin\n\t\t\tValue\t\t= "B%d"\n\t\tBandId End\n' % b
                    for b in range(1, ds.RasterCount + 1))
    with open(path(name + ".kss"), "w") as f:
        f.write('DatasetHeader Begin\n\tVersion\t\t= "7.1"\n\tName\t\t= "%s.kss"\n'
                '\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n'
                '\tCoordinateSpace Begin\n\t\tDatum\t\t= "WGS84"\n\t\tProjection\t= "SUTM25"\n'
                '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n\tRasterInfo Begin\n'
                '\t\tCellType\t= Unsigned8BitInteger\n\t\tCellInfo Begin\n'
                '\t\t\tXdimension\t= 5\n\t\t\tYdimension\t= 5\n\t\tCellInfo End\n'
                '\t\tNrOfLines\t= %d\n\t\tNrOfCellsPerLine\t= %d\n'
                '\t\tRegistrationCoord Begin\n\t\t\tEastings\t= %.17g\n'
                '\t\t\tNorthings\t= %.17g\n\t\tRegistrationCoord End\n\t\tNrOfBands\t= %d\n'
                '%s\tRasterInfo End\nDatasetHeader End\n'
                % (name, ds.RasterYSize, ds.RasterXSize, x0, y0, ds.RasterCount, bands))


def device(name, w, h, bytes_per_pixel, dtype):
    stride = (w * bytes_per_pixel + 3) // 4 * 4
    with open(path(name), "rb") as f:
        raw = np.frombuffer(f.read(), np.uint8)
    check(raw.size == stride * h, "%s holds %d bytes, not %d" % (name, raw.size, stride * h))
    rows = raw.reshape(h, stride)[:, :w * bytes_per_pixel].copy()
    return rows.view(dtype).reshape(h, -1) if dtype != np.uint8 else rows


native("l7_5m")
W, H = 349, 352
gdal.Translate(path("bip"), L7, options=["-b", "1", "-b", "2", "-b", "3", "-of", "ENVI",
                                          "-co", "INTERLEAVE=BIP"])
with open(path("bip"), "rb") as f:
    bgr = np.frombuffer(f.read(), np.uint8).reshape(H, W, 3)  # band 1 blue, 2 green, 3 red
b, g, r = (bgr[:, :, k].astype(np.uint32) for k in range(3))

# --- 1. Every depth against numpy's packing of gdal_translate's picture. ---
out = run("render", "l7_5m.kss", W, H, 24, "d24.raw")
check(np.array_equal(device("d24.raw", W, H, 3, np.uint8), bgr.reshape(H, W * 3)),
      "24 bits: the rows are not gdal_translate's blue, green, red bytes")
check(out.strip().endswith("tasks-left 0"), "24 bits: " + out)
run("render", "l7_5m.kss", W, H, 32, "d32.raw")
check(np.array_equal(device("d32.raw", W, H, 4, "<u4"), r << 16 | g << 8 | b), "32 bits")
run("render", "l7_5m.kss", W, H, 16, "d16.raw")
check(np.array_equal(device("d16.raw", W, H, 2, "<u2"),
                     ((r >> 3) << 11 | (g >> 3) << 6 | b >> 3).astype(np.uint16)), "16 bits")
run("render", "l7_5m.kss", W, H, 15, "d15.raw")
check(np.array_equal(device("d15.raw", W, H, 2, "<u2"),
                     ((r >> 3) << 10 | (g >> 3) << 5 | b >> 3).astype(np.uint16)), "15 bits")

# 8 bits: the probe's palette (colour cube, then greys), numpy's nearest colour (squared
# distance, the first index among equals) over 32 levels, and the 4 x 4 Bayer dither.
palette = np.zeros((256, 3), np.int64)
for i in range(216):
    palette[i] = (51 * (i // 36), 51 * (i // 6 % 6), 51 * (i % 6))
for k in range(40):
    palette[216 + k] = (k * 255 // 39,) * 3
levels = np.arange(32) * 255 // 31
cube = np.stack(np.meshgrid(levels, levels, levels, indexing="ij"), -1).reshape(-1, 3)
dist = ((cube[:, None, :] - palette[None, :, :]) ** 2).sum(-1)
inverse = dist.argmin(1)  # argmin takes the first among equals
bayer = np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]) * 256
m = bayer[np.arange(H)[:, None] % 4, np.arange(W)[None, :] % 4]


def level(c):
    return (c.astype(np.int64) * 497 + m) >> 12


want8 = inverse[level(r) * 1024 + level(g) * 32 + level(b)]
run("render", "l7_5m.kss", W, H, 8, "d8.raw")
got8 = device("d8.raw", W, H, 1, np.uint8)
check(np.array_equal(got8, want8), "8 bits: %d indices differ from numpy's dither" %
      int((got8 != want8).sum()))
check(len(np.unique(got8)) > 20, "8 bits: a flat picture")

# --- 2. Three views 50 ms apart: one read about 200 ms after the last; partial images. ---
native("l7_300", srcwin=(0, 0, 349, 300))
out = run("render", "--events", "l7_300.kss", 349, 300, 24, "events.raw")
reads = [int(line.split()[1]) for line in out.splitlines() if line.startswith("begin-read")]
ready = [int(line.split()[1]) for line in out.splitlines() if line.startswith("ready")]
print("reads after the last view (ms):", reads, "partial images:", ready)
check(len(reads) == 1 and 140 <= reads[0] <= 320, "reads after the last view: %s" % reads)
check(ready == [75, 150, 225, 300], "the listener heard %s" % ready)
check(out.strip().endswith("tasks-left 0"), "events: " + out)

# --- 3. Destroyed during a read of a 20x view: back within 1 s, no task left. ---
out = run("render", "--destroy", "l7_5m.kss", W * 20, H * 20, 24, "none.raw")
lines = dict(line.split()[:2] for line in out.splitlines() if len(line.split()) >= 2)
print("destroyed during the read after (ms):", lines.get("destroyed"))
check(int(lines.get("destroyed", 9999)) < 1000, "destroying took: " + out)
check(lines.get("tasks-left") == "0", "tasks after destroying: " + out)

shutil.rmtree(work, ignore_errors=True)
finish()
