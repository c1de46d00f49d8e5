"""The object layer's compressor (ng_probe compress, which drives CKSMJp2kCompressor as the
console front end does) on the Landsat 7 ETM+ subset (349 x 352 cells of 28.5 m, UTM 25 south)
as a native dataset, and on synthetic native datasets: lossless and lossy JPEG 2000 against GDAL's
own encoder, the wavelet format, sizes under -show, bit depths, a stop, a short data file and the
command line's refusals; every run ends with no thread left."""
import glob
import os
import re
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
CELL = {"Unsigned8BitInteger": np.uint8, "Unsigned16BitInteger": np.uint16,
        "Signed32BitInteger": np.int32}


def path(name):
    return os.path.join(work, name)


def run(*args, ok=True):
    r = subprocess.run([PROBE] + [str(a) for a in args], capture_output=True, text=True,
                       cwd=work)
    if ok is not None:
        check((r.returncode == 0) == ok, "ng_probe %s: status %d\n%s%s" % (
            " ".join(map(str, args)), r.returncode, r.stdout, r.stderr))
    check(args[0] != "compress" or "tasks-left 0\n" in r.stdout, "threads left after ng_probe %s: %s" % (
        " ".join(map(str, args)), r.stdout[-200:]))
    return r.stdout


def values(out, name):
    for line in out.splitlines():
        if line.startswith(name + " "):
            return float(line.split()[1])
    return None


def header(name, cells, lines, bands, cell_type, x0=0.0, y0=0.0, size=1.0,
           datum="RAW", projection="RAW"):
    ids = "".join('\t\tBandId Begin\n\t\t\tValue\t\t= "B%d"\n\t\tBandId End\n' % b
                  for b in bands)
    space = ('\tCoordinateSpace Begin\n\t\tDatum\t\t= "%s"\n\t\tProjection\t= "%s"\n'
             '\t\tCoordinateType\t= %s\n\tCoordinateSpace End\n'
             % (datum, projection, "EN" if projection != "RAW" else "RAW"))
    with open(path(name + ".kss"), "w") as f:
        f.write('DatasetHeader Begin\n\tVersion\t\t= "7.1"\n\tName\t\t= "%s.kss"\n'
                '\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n'
                '%s\tRasterInfo Begin\n\t\tCellType\t= %s\n\t\tCellInfo Begin\n'
                '\t\t\tXdimension\t= %.17g\n\t\t\tYdimension\t= %.17g\n\t\tCellInfo End\n'
                '\t\tNrOfLines\t= %d\n\t\tNrOfCellsPerLine\t= %d\n'
                '\t\tRegistrationCoord Begin\n\t\t\t%s\t= %.17g\n\t\t\t%s\t= %.17g\n'
                '\t\tRegistrationCoord End\n\t\tNrOfBands\t= %d\n%s\tRasterInfo End\n'
                'DatasetHeader End\n'
                % (name, space, cell_type, size, size, lines, cells,
                   "Eastings" if projection != "RAW" else "MetersX", x0,
                   "Northings" if projection != "RAW" else "MetersY", y0, len(bands), ids))


def synthetic(name, data, cell_type):
    """A native dataset NAME.kss over DATA (bands, lines, cells) stored band-interleaved by line."""
    bands, lines, cells = data.shape
    data.astype(CELL[cell_type]).transpose(1, 0, 2).tofile(path(name))
    header(name, cells, lines, range(1, bands + 1), cell_type)


def read_pgx(name):
    """A component that opj_decompress wrote as PGX ("PG ML +|- bits w h", then the samples)."""
    with open(name, "rb") as f:
        data = f.read()
    end = data.index(b"\n")
    words = data[:end].split()
    sign, bits, w, h = words[2], int(words[3]), int(words[4]), int(words[5])
    size = 1 if bits <= 8 else 2 if bits <= 16 else 4
    dtype = {1: "i1", 2: ">i2", 4: ">i4"}[size] if sign == b"-" else \
        {1: "u1", 2: ">u2", 4: ">u4"}[size]
    return np.frombuffer(data[end + 1:end + 1 + w * h * size], dtype).reshape(h, w)


def opj_bands(jp2):
    """Every component of JP2 as opj_decompress decodes it."""
    for old in glob.glob(path("dec_*.pgx")):
        os.remove(old)
    r = subprocess.run(["opj_decompress", "-i", jp2, "-o", path("dec.pgx")],
                       capture_output=True, text=True)
    check(r.returncode == 0, "opj_decompress %s: %s" % (jp2, r.stderr))
    return [read_pgx(p) for p in sorted(glob.glob(path("dec_*.pgx")))]


def gdal_bands(jp2, promote=True):
    ds = gdal.OpenEx(jp2, open_options=[] if promote else ["1BIT_ALPHA_PROMOTION=NO"])
    return ds, [ds.GetRasterBand(b + 1).ReadAsArray() for b in range(ds.RasterCount)]


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return 10 * np.log10(255.0 ** 2 / mse)


# The subset as a native dataset: its band-interleaved bytes under a header of ours.
gdal.Translate(path("l7"), L7, options=["-of", "ENVI", "-co", "INTERLEAVE=BIL"])
src = gdal.Open(path("l7"))
X0, DX, _, Y0, _, _ = src.GetGeoTransform()
header("l7", src.RasterXSize, src.RasterYSize, (1, 2, 3, 4, 5, 7), "Unsigned8BitInteger",
       X0, Y0, DX, "WGS84", "SUTM25")
L7BANDS = src.ReadAsArray()  # (6, 352, 349)
RGB = L7BANDS[[2, 1, 0]]  # the default algorithm's red, green and blue: bands 3, 2 and 1
# The same cells under a header that names a null value (0, which no cell holds): data that has
# null cells to mark, so its output carries the opacity band.
with open(path("l7.kss")) as f:
    text = f.read()
with open(path("l7n.kss"), "w") as f:
    f.write(text.replace('"l7.kss"', '"l7n.kss"').replace(
        "\t\tCellType\t= Unsigned8BitInteger\n",
        "\t\tCellType\t= Unsigned8BitInteger\n\t\tNullCellValue\t= 0\n"))
shutil.copy(path("l7"), path("l7n"))


def decodes_as_picture(jp2, channels):
    """opj_decompress writes JP2 as PNG and as TIFF, each with CHANNELS 8-bit channels."""
    for ext in ("png", "tif"):
        target = path("decoded." + ext)
        if os.path.exists(target):
            os.remove(target)
        r = subprocess.run(["opj_decompress", "-i", jp2, "-o", target], capture_output=True,
                           text=True)
        check(r.returncode == 0 and os.path.exists(target),
              "opj_decompress %s to %s: %s%s" % (jp2, ext, r.stdout[-300:], r.stderr[-300:]))
        if os.path.exists(target):
            ds = gdal.Open(target)
            check(ds.RasterCount == channels and
                  ds.GetRasterBand(1).DataType == gdal.GDT_Byte,
                  "%s as %s: %d channels" % (jp2, ext, ds.RasterCount))
            ds = None

# --- 1. Lossless RGB, the header beside it, a world file from it. ---
# Data without null cells gets no opacity band: three bands that opj_decompress writes as PNG
# and TIFF.
out = run("compress", "l7.kss", "-o", "out.jp2", "-c", "1", "-nowait")
check("100% complete" in out, "no percentage: %s" % out[:300])
ds, got = gdal_bands(path("out.jp2"))
check((ds.RasterXSize, ds.RasterYSize, ds.RasterCount) == (349, 352, 3),
      "size %dx%d, %d bands" % (ds.RasterXSize, ds.RasterYSize, ds.RasterCount))
gi = subprocess.run(["gdalinfo", path("out.jp2")], capture_output=True, text=True).stdout
check(gi.count("\nBand ") == 3 and "Alpha" not in gi, "gdalinfo out.jp2:\n%s" % gi[-600:])
decodes_as_picture(path("out.jp2"), 3)
# With a null value in the header the opacity band follows, an 8-bit alpha channel that
# gdalinfo names and opj_decompress writes as the fourth channel of a PNG and a TIFF.
run("compress", "l7n.kss", "-o", "outn.jp2", "-c", "1", "-nowait")
ds, gotn = gdal_bands(path("outn.jp2"), promote=False)
check(ds.RasterCount == 4 and ds.GetRasterBand(4).GetColorInterpretation() == gdal.GCI_AlphaBand
      and ds.GetRasterBand(4).GetMetadataItem("NBITS", "IMAGE_STRUCTURE") is None and
      (gotn[3] == 255).all() and all((gotn[i] == RGB[i]).all() for i in range(3)),
      "outn.jp2: %d bands, alpha bits %s" % (
          ds.RasterCount, ds.GetRasterBand(ds.RasterCount).GetMetadataItem(
              "NBITS", "IMAGE_STRUCTURE")))
ds = None
gi = subprocess.run(["gdalinfo", path("outn.jp2")], capture_output=True, text=True).stdout
check(gi.count("\nBand ") == 4 and "ColorInterp=Alpha" in gi,
      "gdalinfo outn.jp2:\n%s" % gi[-600:])
decodes_as_picture(path("outn.jp2"), 4)
ds, got = gdal_bands(path("out.jp2"))
gdal.Translate(path("o_bil"), path("out.jp2"),
               options=["-b", "1", "-b", "2", "-b", "3", "-of", "ENVI", "-co", "INTERLEAVE=BIL"])
gdal.Translate(path("r_bil"), L7,
               options=["-b", "3", "-b", "2", "-b", "1", "-of", "ENVI", "-co", "INTERLEAVE=BIL"])
check(subprocess.run(["cmp", path("o_bil"), path("r_bil")]).returncode == 0,
      "lossless bands differ from bands 3, 2, 1")
dec = opj_bands(path("out.jp2"))
check(len(dec) == 3 and all((dec[i] == RGB[i]).all() for i in range(3)),
      "opj_decompress decodes other values")
with open(path("out.kss")) as f:
    kss = f.read()
for text in ('DataFile\t= "out.jp2"', "DataSetType\t= Translated", '"Red"', '"Green"', '"Blue"',
             "NrOfLines\t= 352", "NrOfCellsPerLine\t= 349"):
    check(text in kss, "out.kss lacks %r" % text)
check('"AllOpacity"' not in kss, "out.kss names an opacity band")
with open(path("outn.kss")) as f:
    check('"AllOpacity"' in f.read(), "outn.kss names no opacity band")
xdim = [float(line.split("=")[1]) for line in kss.splitlines() if "Xdimension" in line]
check(len(xdim) == 1 and abs(xdim[0] - 28.5) < 1e-6, "cell size %s" % xdim)
# The georeference inside the file (GMLJP2, for the EPSG code of SUTM25 on WGS84), then the
# world file written from the header beside it.
ds = gdal.Open(path("out.jp2"))
geo = ds.GetGeoTransform()
check(abs(geo[0] - X0) < 1e-6 and abs(geo[3] - Y0) < 1e-6 and abs(geo[1] - DX) < 1e-6,
      "GMLJP2 origin %s, subset %s" % (geo, (X0, Y0)))
check('AUTHORITY["EPSG","32725"]' in ds.GetProjection(),
      "GMLJP2 system: %s" % ds.GetProjection()[-80:])
ds = None
out = run("worldfile", "out.kss", "out.jp2")
check(os.path.exists(path("out.j2w")), "no world file: %s" % out)
ds = gdal.OpenEx(path("out.jp2"), open_options=["GEOREF_SOURCES=WORLDFILE"])
geo = ds.GetGeoTransform()
check(abs(geo[0] - X0) < 1e-6 and abs(geo[3] - Y0) < 1e-6 and abs(geo[1] - DX) < 1e-6,
      "world file origin %s, subset %s" % (geo, (X0, Y0)))
ds = None

# Grey from the colour composite, lossless: each cell 0.299 red + 0.587 green + 0.114 blue
# (the weights as 4-byte reals, the sum in double precision), truncated.
run("compress", "l7.kss", "-o", "grey.jp2", "-g", "-c", "1", "-nowait")
_, got = gdal_bands(path("grey.jp2"), promote=False)
weights = np.array([0.299, 0.587, 0.114], np.float32).astype(np.float64)
grey = np.trunc(np.tensordot(weights, RGB.astype(np.float64), 1))
check(len(got) == 1 and (got[0] == grey).all(),
      "grey output: %d bands, %d cells differ from numpy's" % (
          len(got), (got[0] != grey).sum() if len(got) else -1))

# 100 lines asked for and the cells per line from the aspect: 349 x 100 / 352 = 99.1, so 99 of
# 28.5 x 349 / 99 m by 28.5 x 352 / 100 m, the cells those of GDAL's nearest resampling.
run("compress", "l7.kss", "-o", "rc.jp2", "-rc", "100", "0", "-c", "1", "-n", "false", "-nowait")
ds, got = gdal_bands(path("rc.jp2"))
geo = ds.GetGeoTransform()
check((ds.RasterXSize, ds.RasterYSize) == (99, 100) and abs(geo[0] - X0) < 1e-6 and
      abs(geo[3] - Y0) < 1e-6 and abs(geo[1] - DX * 349 / 99) < 1e-6 and
      abs(geo[5] + DX * 352 / 100) < 1e-6, "-rc 100 0: %dx%d, %s" % (
          ds.RasterXSize, ds.RasterYSize, geo))
# (from the copy without overviews, which GDAL would otherwise sample)
ref = gdal.Translate("", path("l7"), options=["-of", "MEM", "-outsize", "99", "100", "-r", "near",
                                              "-b", "3", "-b", "2", "-b", "1"]).ReadAsArray()
got = np.array(got)
check(got.shape == ref.shape and np.array_equal(got, ref),
      "-rc 100 0: cells %s, GDAL's %s, %d differ" % (
          got.shape, ref.shape, (got != ref).sum() if got.shape == ref.shape else -1))
ds = None

# Null cells (the header's null value 0, a block and scattered cells) are clear in the opacity
# band, every other cell opaque and its value kept.
nulls = np.random.default_rng(11).integers(1, 256, (1, 90, 120))
nulls[0, 20:50, 30:70] = 0
nulls[0, np.random.default_rng(12).random((90, 120)) < 0.05] = 0
synthetic("nulls", nulls, "Unsigned8BitInteger")
with open(path("nulls.kss")) as f:
    text = f.read()
with open(path("nulls.kss"), "w") as f:
    f.write(text.replace("\t\tCellType\t= Unsigned8BitInteger\n",
                         "\t\tCellType\t= Unsigned8BitInteger\n\t\tNullCellValue\t= 0\n"))
run("compress", "nulls.kss", "-o", "nulls.jp2", "-g", "-c", "1", "-nowait")
_, got = gdal_bands(path("nulls.jp2"), promote=False)
data = nulls[0] != 0
check(len(got) == 2 and np.array_equal(got[1], data.astype(got[1].dtype) * 255) and
      (got[0][data] == nulls[0][data]).all(),
      "null cells: %d bands, %d opacity cells and %d values differ" % (
          len(got), (got[-1] != data).sum(), (got[0][data] != nulls[0][data]).sum()))

# Multi-band output: one band a dataset band, lossless, and the opacity band last (a plain
# 1-bit band here: only colour and grey output carry it as an alpha channel).
run("compress", "l7n.kss", "-o", "multi.jp2", "-multi", "-c", "1", "-nowait")
_, got = gdal_bands(path("multi.jp2"), promote=False)
check(len(got) == 7 and all((got[i] == L7BANDS[i]).all() for i in range(6)) and
      (got[6] == 1).all(), "multi-band output: %d bands" % len(got))
# Without the opacity band the lines are read straight into the encoder's buffers.
run("compress", "l7.kss", "-o", "direct.jp2", "-multi", "-n", "false", "-c", "1", "-nowait")
_, got = gdal_bands(path("direct.jp2"), promote=False)
check(len(got) == 6 and all((got[i] == L7BANDS[i]).all() for i in range(6)),
      "direct multi-band output: %d bands" % len(got))
# Bands the header leaves unnamed (no BandId at all, or the first alone named) or names alike
# are still each a band of the output: in the JPEG 2000 file, and in the wavelet file as our
# reader reads it back through its header.
unnamed = np.random.default_rng(5).integers(0, 256, (3, 30, 40))
for case, ids in (("noids", []), ("oneid", ["B1"]), ("sameid", ["B", "b", "C"])):
    synthetic(case, unnamed, "Unsigned8BitInteger")
    with open(path(case + ".kss")) as f:
        text = re.sub("\t\tBandId Begin\n.*?\t\tBandId End\n", "", f.read(), flags=re.S)
    with open(path(case + ".kss"), "w") as f:
        f.write(text.replace("\tRasterInfo End\n", "".join(
            '\t\tBandId Begin\n\t\t\tValue\t\t= "%s"\n\t\tBandId End\n' % v for v in ids) +
            "\tRasterInfo End\n"))
    for out in ("_c.jp2", "_w.kwv"):
        run("compress", case + ".kss", "-o", case + out, "-multi", "-n", "false", "-c", "1",
            "-nowait")
    r = subprocess.run([os.path.join(os.environ["KESTRUM_BIN"], "exp_erdasimg"),
                        case + "_w.kss", case + "_w.img"], capture_output=True, text=True,
                       cwd=work)
    check(r.returncode == 0, "exp_erdasimg %s_w.kss: %s" % (case, r.stderr[-300:]))
    for out in ("_c.jp2", "_w.kwv", "_w.img"):
        _, got = gdal_bands(path(case + out), promote=False)
        check(len(got) == 3 and all((got[i] == unnamed[i]).all() for i in range(3)),
              "%s%s: %d bands, %s equal to the input's" % (
                  case, out, len(got),
                  [bool((g == unnamed[i]).all()) for i, g in enumerate(got[:3])]))

# An algorithm file compresses to the colour lines it reads as (ng_probe rgb: blue, green, red).
for f in ("rgb_composite.alg", "valley_image", "valley_image.kss"):
    shutil.copy(os.path.join(os.environ["KESTRUM"], "examples", f), path(f))
run("compress", "rgb_composite.alg", "-o", "alg.jp2", "-c", "1", "-nowait")
run("rgb", "rgb_composite.alg", 160, 120, "alg_rgb.raw")
_, got = gdal_bands(path("alg.jp2"))
bgr = np.fromfile(path("alg_rgb.raw"), np.uint8).reshape(120, 160, 3)
check(len(got) == 4 and all((got[i] == bgr[:, :, 2 - i]).all() for i in range(3)),
      "the algorithm's compressed colours differ from its colour lines")

# --- 2. Lossy against GDAL's encoder; sizes under -show; the wavelet format. ---
run("compress", "l7.kss", "-o", "lossy.jp2", "-c", "10", "-n", "false", "-nowait")
gdal.Translate(path("gdal10.jp2"), L7, options=["-b", "3", "-b", "2", "-b", "1", "-of",
                                                "JP2OpenJPEG", "-co", "QUALITY=10", "-co",
                                                "REVERSIBLE=NO"])
ours, theirs = os.path.getsize(path("lossy.jp2")), os.path.getsize(path("gdal10.jp2"))
check(abs(ours - theirs) <= 0.15 * theirs, "lossy size %d, GDAL's %d" % (ours, theirs))
_, mine = gdal_bands(path("lossy.jp2"))
_, ref = gdal_bands(path("gdal10.jp2"))
check(len(mine) == 3, "lossy bands %d" % len(mine))
p_ours, p_theirs = psnr(np.array(mine), RGB), psnr(np.array(ref), RGB)
check(p_ours >= p_theirs - 1.0, "PSNR %.2f dB, GDAL's %.2f dB" % (p_ours, p_theirs))

# Lossy with the opacity band: the band still marks every cell, the colours keep GDAL's quality
# and the size is still the ratio's of the colour bands alone.
run("compress", "l7n.kss", "-o", "lossya.jp2", "-c", "10", "-nowait")
_, got = gdal_bands(path("lossya.jp2"), promote=False)
check(len(got) == 4 and (got[3] == 255).all(), "lossy opacity band: %d bands, %d cells unset" % (
    len(got), (got[-1] != 1).sum()))
p_alpha = psnr(np.array(got[:3]), RGB)
check(p_alpha >= p_theirs - 1.0, "PSNR with the opacity band %.2f dB, GDAL's %.2f dB" % (
    p_alpha, p_theirs))
ours = os.path.getsize(path("lossya.jp2"))
check(abs(ours - theirs) <= 0.15 * theirs, "lossy size with the opacity band %d, GDAL's %d" % (
    ours, theirs))
# The size -show expects at ratio 10 is the size written, with and without the opacity band.
for name, jp2 in (("l7.kss", "lossy.jp2"), ("l7n.kss", "lossya.jp2")):
    expected = values(run("compress", name, "-show", "-c", "10"), "output")
    actual = os.path.getsize(path(jp2))
    check(expected is not None and abs(expected - actual) <= 0.1 * actual,
          "%s at ratio 10: %s bytes expected, %d written" % (name, expected, actual))

rng = np.random.default_rng(7)
synthetic("rgb1000", rng.integers(0, 256, (3, 1000, 1000)), "Unsigned8BitInteger")
before = sorted(os.listdir(work))
out = run("compress", "rgb1000.kss", "-show", "-o", "never.jp2")
check(values(out, "input") == 3000000 and values(out, "output") == 300000, out)
out = run("compress", "rgb1000.kss", "-show", "-c", "1")
check(values(out, "input") == 3000000 and values(out, "output") == 1714285, out)
check(sorted(os.listdir(work)) == before, "-show wrote files")

run("compress", "l7.kss", "-o", "w.kwv", "-nbits", "12", "-signed", "true", "-n", "true",
    "-nowait")
ds, got = gdal_bands(path("w.kwv"), promote=False)
check(ds.GetDriver().ShortName == "JP2OpenJPEG", "w.kwv opened by %s" % ds.GetDriver().ShortName)
check(ds.RasterCount == 3 and all(
    ds.GetRasterBand(b).DataType == gdal.GDT_Byte and
    ds.GetRasterBand(b).GetMetadataItem("NBITS", "IMAGE_STRUCTURE") is None
    for b in (1, 2, 3)), "w.kwv bands: %d" % ds.RasterCount)
check(all(ds.GetRasterBand(b).GetColorInterpretation() != gdal.GCI_AlphaBand for b in (1, 2, 3)),
      "w.kwv has an opacity band")
check(os.path.exists(path("w.kss")), "no header beside w.kwv")
# At the default ratio of 10 the wavelet file is as small and as good as GDAL's at 10.
p_kwv, size_kwv = psnr(np.array(got), RGB), os.path.getsize(path("w.kwv"))
check(p_kwv >= p_theirs - 1.0 and abs(size_kwv - theirs) <= 0.15 * theirs,
      "w.kwv: PSNR %.2f dB, %d bytes; GDAL's %.2f dB, %d bytes" % (p_kwv, size_kwv, p_theirs,
                                                                   theirs))

# --- 3. Bit depths. ---
v16 = L7BANDS[3:4].astype(np.uint32) * 257
synthetic("g16", v16, "Unsigned16BitInteger")
for name, extra, expect in (("g12s.jp2", ["-s"], v16[0] >> 4),
                            ("g12.jp2", [], np.minimum(v16[0], 4095))):
    run("compress", "g16.kss", "-o", name, "-g", "-nbits", "12", "-c", "1", *extra, "-nowait")
    ds, got = gdal_bands(path(name), promote=False)
    check(ds.GetRasterBand(1).GetMetadataItem("NBITS", "IMAGE_STRUCTURE") == "12",
          "%s: NBITS %s" % (name, ds.GetRasterBand(1).GetMetadataItem("NBITS",
                                                                       "IMAGE_STRUCTURE")))
    check((got[0] == expect).all(), "%s: values differ (%s)" % (name, got[0][:1, :5]))

s32 = rng.integers(-(1 << 23), 1 << 23, (1, 64, 80))
s32[0, 0, :4] = [-(1 << 23), (1 << 23) - 1, 0, -1]
synthetic("s32", s32, "Signed32BitInteger")
run("compress", "s32.kss", "-o", "s24.jp2", "-g", "-nbits", "24", "-signed", "true", "-c", "1",
    "-nowait")
dec = opj_bands(path("s24.jp2"))
check((dec[0].astype(np.int64) == s32[0]).all(), "opj_decompress: 24-bit values differ")
_, got = gdal_bands(path("s24.jp2"))
check((got[0].astype(np.int64) == s32[0]).all(), "GDAL: 24-bit values differ")

out = run("compress", "l7.kss", "-o", "b25.jp2", "-nbits", "25", "-nowait", ok=False)
check("25 bits output is not supported.\nThe maximum output bits allowed is 24 (including the "
      "signed bit).\n" in out, out)
check(not os.path.exists(path("b25.jp2")), "a file for 25 bits")
out = run("compress", "l7.kss", "-o", "neg.jp2", "-c", "-5", "-nowait", ok=False)
check("Target compression ratio ('-5') is not valid.\n" in out and
      not os.path.exists(path("neg.jp2")), out)
usage = ("Usage: \n"
         "kwv_compress infile [-h] [-show] [-o outfile] [-c compression_ratio] [-g | -rgb | "
         "-multi] [-rc rows cols] [-cellsz xsz ysz] [-signed true|false] [-nbits bitdepth] [-d] "
         "[-n true|false]\n"
         "-h              Show usage\n"
         "-show           Will report the expected output size only, and not compress\n"
         "-nowait         After compression, do not report a message dialog and wait for user\n"
         "-o outfile      Output file name.\n"
         "-c ratio        Target compression ratio (set to 1 for lossless compression on JPEG "
         "2000 output)\n"
         "-g              Compress to a single band grayscale output file.\n"
         "-rgb            Compress to a RGB file optimized for color imagery compression.\n"
         "-multi          Compress to a multi-band image.\n"
         "-rc rows cols   Specify output image size in number of rows and columns.\n"
         "                Aspect ratio is maintained when rows or cols (not both) <= zero.\n"
         "-cellsz xsz ysz Specify output cell size in the same unit as the dataset.\n"
         "                Aspect ratio is maintained when xsz or ysz (not both) <= zero.\n"
         "-nbits bitdepth The bit depth of JPEG 2000 output data (default is 8 bits).\n"
         "-signed true|false (for JPEG 2000 output only)\n"
         "-d              Delete output transforms (for JPEG 2000 output only)\n"
         "-n true|false   Generate NULL Opacity Mask channel - for JPEG 2000 output only. "
         "Default is true.\n"
         "-s              Enable scaling\n")
out = run("compress", "-h", ok=False)
check(out.startswith(usage), "usage text:\n%s" % out)

# --- 4. A stop, a short data file. ---
synthetic("big", rng.integers(0, 256, (3, 2000, 2000)), "Unsigned8BitInteger")
out = run("compress", "--stop-at", "50", "big.kss", "-o", "stopped.jp2", "-c", "10", "-nowait",
          ok=False)
check("Compression stopped on big.kss" in out, out[-300:])
check(not os.path.exists(path("stopped.jp2")) and not os.path.exists(path("stopped.kss")),
      "a stopped run left its output")
with open(path("l7"), "rb") as f:
    data = f.read()
with open(path("short"), "wb") as f:
    f.write(data[:len(data) * 2 // 3])
header("short", 349, 352, (1, 2, 3, 4, 5, 7), "Unsigned8BitInteger", X0, Y0, DX, "WGS84",
       "SUTM25")
out = run("compress", "short.kss", "-o", "short.jp2", "-c", "1", "-nowait", ok=False)
check("Cannot read from file" in out and "Compression stopped on short.kss" in out, out[-400:])
check(not os.path.exists(path("short.jp2")) and not os.path.exists(path("short_out.kss")),
      "a failed run left its output")

shutil.rmtree(work, ignore_errors=True)
finish()
