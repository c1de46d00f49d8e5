"""The object layer's algorithms on the real Landsat 7 ETM+ subset (349 x 352 cells of 28.5 m,
UTM 25 south) as native datasets: its band-interleaved data from gdal_translate under headers of
ours, one with its own cells and one with 5 m cells (whose default algorithm keeps the bytes: the
core stretches byte data of 10 m cells and more), read line by line as colour, built, mosaicked,
emptied and saved, world files beside an image, contrast curves, histograms and threads."""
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


def run(*args, ok=True):
    r = subprocess.run([PROBE] + [str(a) for a in args], capture_output=True, text=True,
                       cwd=work)
    if ok:
        check(r.returncode == 0, "ng_probe %s: status %d %s %s" % (
            " ".join(map(str, args)), r.returncode, r.stdout, r.stderr))
    return r.stdout


def path(name):
    return os.path.join(work, name)


def translate(out, *options):
    gdal.Translate(path(out), L7, options=list(options))


def native(name, srcwin=None, cell=None):
    """A native dataset NAME.kss over gdal_translate's band-interleaved copy of (a window of)
    the image, registered at its top-left corner."""
    options = ["-of", "ENVI", "-co", "INTERLEAVE=BIL"]
    if srcwin:
        options += ["-srcwin"] + [str(v) for v in srcwin]
    translate(name, *options)
    ds = gdal.Open(path(name))
    x0, dx, _, y0, _, dy = ds.GetGeoTransform()
    size = cell if cell is not None else dx
    bands = "".join('\t\tBandId Begin\n\t\t\tValue\t\t= "B%d"\n\t\tBandId End\n' % b
                    for b in (1, 2, 3, 4, 5, 7))
    with open(path(name + ".kss"), "w") as f:
        f.write('DatasetHeader Begin\n\tVersion\t\t= "7.1"\n\tName\t\t= "%s.kss"\n'
                '\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n'
                '\tCoordinateSpace Begin\n\t\tDatum\t\t= "WGS84"\n\t\tProjection\t= "SUTM25"\n'
                '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n\tRasterInfo Begin\n'
                '\t\tCellType\t= Unsigned8BitInteger\n\t\tCellInfo Begin\n'
                '\t\t\tXdimension\t= %.17g\n\t\t\tYdimension\t= %.17g\n\t\tCellInfo End\n'
                '\t\tNrOfLines\t= %d\n\t\tNrOfCellsPerLine\t= %d\n'
                '\t\tRegistrationCoord Begin\n\t\t\tEastings\t= %.17g\n'
                '\t\t\tNorthings\t= %.17g\n\t\tRegistrationCoord End\n\t\tNrOfBands\t= 6\n'
                '%s\tRasterInfo End\nDatasetHeader End\n'
                % (name, size, size, ds.RasterYSize, ds.RasterXSize, x0, y0, bands))
    return ds


def read(name, dtype):
    with open(path(name), "rb") as f:
        return np.frombuffer(f.read(), dtype)


native("l7")
native("l7_5m", cell=5)

# --- 1. Reading: the default algorithm's red 3, green 2, blue 1 as blue, green, red bytes. ---
translate("bip", "-b", "1", "-b", "2", "-b", "3", "-of", "ENVI", "-co", "INTERLEAVE=BIP")
translate("bip2x", "-b", "1", "-b", "2", "-b", "3", "-of", "ENVI", "-co", "INTERLEAVE=BIP",
          "-outsize", "698", "704", "-r", "nearest")
run("rgb", "l7_5m.kss", 349, 352, "rgb.raw")
check(read("rgb.raw", np.uint8).tobytes() == read("bip", np.uint8).tobytes(),
      "rgb at the full extents is not gdal_translate's blue, green, red bytes")
run("rgb", "l7_5m.kss", 698, 704, "rgb2x.raw")
check(read("rgb2x.raw", np.uint8).tobytes() == read("bip2x", np.uint8).tobytes(),
      "the 2x view is not gdal_translate's nearest 698 x 704")
run("argb", "l7_5m.kss", 349, 352, 255, "argb.raw")
bgr = read("bip", np.uint8).reshape(-1, 3).astype(np.uint32)
want = 0xFF000000 | bgr[:, 0] | (bgr[:, 1] << 8) | (bgr[:, 2] << 16)
check(np.array_equal(read("argb.raw", "<u4"), want), "argb with alpha 255")
run("rgb", "l7_5m.kss", 1, 352, "narrow.raw")
check(os.path.getsize(path("narrow.raw")) == 352 * 3, "a view of width 1 is not 3 bytes a line")
out = run("unread", "l7_5m.kss")
check(out.strip() == "read 49 CKSMAlgorithm: no image is being read", "unread: " + out)
# A view of the upper-left quarter in map coordinates, against gdal_translate's window.
ds = gdal.Open(path("l7_5m"))
translate("quarter", "-b", "1", "-b", "2", "-b", "3", "-of", "ENVI", "-co", "INTERLEAVE=BIP",
          "-srcwin", "0", "0", "100", "80")
x0, y0 = 288776.250000803149305, 9120760.750028736889362
run("rgb", "l7_5m.kss", 100, 80, x0, y0, x0 + 500, y0 - 400, "quarter.raw")
check(read("quarter.raw", np.uint8).tobytes() == read("quarter", np.uint8).tobytes(),
      "a view in map coordinates is not gdal_translate's window")

# --- 2. Building and mosaicking. ---
out = run("default", "l7.kss", "default.alg")
with open(path("default.alg")) as f:
    text = f.read()
check('Author\t\t= "CKSMAlgorithm"' in text, "default.alg has no author CKSMAlgorithm")
types = [line.split("=")[1].strip() for line in text.splitlines()
         if line.strip().startswith("Type") and line.split("=")[1].strip() in
         ("Red", "Green", "Blue")]
check(types == ["Blue", "Green", "Red"], "layers of default.alg: %s" % types)
run("rgb", "default.alg", 349, 352, "default.raw")  # the core reads it back
check(os.path.getsize(path("default.raw")) == 349 * 352 * 3, "default.alg does not read back")

left = native("left", srcwin=(0, 0, 200, 352))
right = native("right", srcwin=(150, 0, 199, 352))


def corners(ds):
    x, dx, _, y, _, dy = ds.GetGeoTransform()
    return x, y, x + dx * ds.RasterXSize, y + dy * ds.RasterYSize


a, b = corners(left), corners(right)
union = (min(a[0], b[0]), max(a[1], b[1]), max(a[2], b[2]), min(a[3], b[3]))
out = run("add", path("left.kss"), path("right.kss"), "mosaic.alg")
got = [float(v) for v in out.split()[1:5]] if out.startswith("extents") else []
check(len(got) == 4 and all(abs(g - u) < 1e-6 for g, u in zip(got, union)),
      "mosaic extents %s, union of the corners %s" % (got, union))
with open(path("mosaic.alg")) as f:
    mosaic = f.read()
check(mosaic.count("Stream Begin") == 6, "the mosaic does not read back with six layers")
run("rgb", "mosaic.alg", 349, 352, "mosaic.raw")
out = run("remove", "mosaic.alg", path("left.kss"), path("right.kss"), "empty.alg")
check("surfaces 0 layers 1" in out, "after removing both datasets: " + out)
check(out.count("remove 0") == 2, "removals: " + out)
out = run("remove", "mosaic.alg", path("none.kss"), "same.alg")
check("remove 24" in out and "layers 6" in out, "removing an absent dataset: " + out)
out = run("save", "mosaic.alg", "x")
check(out.strip() == "save 9" and not os.path.exists(path("x")), "save x: " + out)

# --- 3. World files beside an image without georeferencing. ---
translate("img.pgm", "-b", "1", "-of", "PNM")
with open(path("img.tif"), "wb") as f:
    subprocess.run(["pnmtotiff", path("img.pgm")], stdout=f, stderr=subprocess.DEVNULL,
                   check=True)
check(gdal.Open(path("img.tif")).GetGeoTransform() == (0, 1, 0, 0, 0, 1),
      "pnmtotiff's image is georeferenced already")
out = run("worldfile", "l7.kss", "img.tif")
check(out.strip() == "worldfile img.tfw", "worldfile: " + out)
with open(path("img.tfw"), "rb") as f:
    world = f.read()
check(not world.endswith(b"\n") and world.count(b"\n") == 5, "world file lines: %r" % world)
lines = world.decode().split("\n")
check(all(repr(float(v)) == v or "%.17g" % float(v) == v for v in lines),
      "world file numbers are not %%.17g: %s" % lines)
gt = gdal.Open(path("img.tif")).GetGeoTransform()
l7 = gdal.Open(L7).GetGeoTransform()
# GDAL keeps about 15 digits of a world file's numbers: relative 1e-9.
check(all(abs(p - q) <= 1e-9 * max(1.0, abs(q)) for p, q in zip(gt, l7)),
      "gdalinfo reads %s, header %s" % (gt, l7))
for ext, want in ((".tif", ".tfw"), (".jpeg", ".jgw"), (".jp2", ".j2w"), (".kwv", ".kvw"),
                  (".tf", ".wld"), (".TIF", ".TFw")):
    out = run("worldext", ext)
    check(out.strip() == want, "world file extension of %s: %s" % (ext, out))
with open(path("raw.kss"), "w") as f:
    f.write('DatasetHeader Begin\n\tVersion\t\t= "7.1"\n\tDataSetType\t= KSStorage\n'
            '\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n'
            '\t\tDatum\t\t= "RAW"\n\t\tProjection\t= "RAW"\n\t\tCoordinateType\t= RAW\n'
            '\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n'
            '\t\tNrOfLines\t= 352\n\t\tNrOfCellsPerLine\t= 349\n\t\tNrOfBands\t= 1\n'
            '\tRasterInfo End\nDatasetHeader End\n')
shutil.copy(path("img.tif"), path("raw.tif"))
out = run("worldfile", "raw.kss", "raw.tif")
check(out.strip() == "worldfile none" and not os.path.exists(path("raw.tfw")),
      "a RAW header wrote a world file: " + out)

# --- 4. Contrast curves and histograms. ---
for c, b, want in ((1, 0, "0 0 1 1"), (0.5, 0.25, "0 0.25 1 0.75"), (1, 0.5, "0 0.5 0.5 1 1 1"),
                   (2, -0.5, "0 0 0.25 0 0.75 1 1 1")):
    out = run("contrast", c, b)
    check(out.strip() == want, "contrast %s %s: %s" % (c, b, out))
out = run("gohist", "l7_5m.kss", 349, 25)
status = [int(line.split()[1]) for line in out.splitlines() if line.startswith("status")]
check(status == [10, 10, 42, 74, 93, 96, 100], "progress of a 25-line run: %s" % status)
native("square", srcwin=(0, 0, 349, 349), cell=5)
out = run("gohist", "square.kss", 349, 349)
data = read("square", np.uint8).reshape(349, 6, 349)
hist = {int(line.split()[1]): np.array([int(v) for v in line.split()[2:]])
        for line in out.splitlines() if line.startswith("histogram")}
for layer, band in ((1, 3), (2, 2), (3, 1)):  # red, green, blue
    want = np.bincount(data[:, band - 1, :].ravel(), minlength=256)
    check(layer in hist and np.array_equal(hist[layer], want),
          "histogram of layer %d is not numpy's of band %d" % (layer, band))

# --- 5. Threads and timers. ---
out = dict(line.split() for line in run("threads").splitlines())
check(out.get("before-start") == "0", "timer called before Start: %s" % out)
check(140 <= int(out.get("first-call", -1)) <= 260, "first call after %s ms" % out)
check(out.get("after-stop") == "0", "timer called after Stop: %s" % out)
check(int(out.get("worker-stop", 9999)) < 500, "Stop of a worker took %s ms" % out)
check(out.get("tasks-left") == "0", "tasks left: %s" % out)

shutil.rmtree(work, ignore_errors=True)
finish()
