"""The Fast-L7A translator on scenes written here from the real L7_ETMs.tif (six reflective bands
at 28.5 m): thermal bands at 57 m and a pan band at 14.25 m are made from it. GDAL's FAST driver
reads each header's bands and gives each header's origin."""
import os
import shutil

import numpy as np
from osgeo import gdal

from raster_translators_support import check, degrees, finish, header_fields, probe, sample, \
    workdir

gdal.UseExceptions()

STEM = "L71215066_06620000804"
# The centre of the upper-left pixel, near L7_ETMs.tif's corner in UTM zone 25 south.
UL = (288783.5, 9120753.5)
NAMES = ["BAND1 0.45 - 0.52 (30m)", "BAND2 0.53 - 0.61 (30m)", "BAND3 0.63 - 0.69 (30m)",
         "BAND4 0.78 - 0.90 (30m)", "BAND5 1.55 - 1.75 (30m)", "BAND7 2.09 - 2.35 (30m)",
         "BAND6L 10.4 - 12.5 (60m)", "BAND6H 10.4 - 12.5 (60m)", "BAND8 0.52 - 0.9 (15m)"]


def record(text):
    return text.ljust(1536)[:1536]


def header(path, bands, files, cells, lines, size, ul, angle="0.00"):
    """A header of three records: administrative, radiometric and geometric. The upper-left
    point is the centre of the upper-left pixel, the other corners follow from the size."""
    admin = ("REQ ID =0000000000000_00000_00 LOC =215/066000000 ").ljust(52)
    admin += "ACQUISITION DATE =20000804"
    admin += "SATELLITE =LANDSAT7  SENSOR =ETM+      SENSOR MODE =NORMAL LOOK ANGLE = %s " % angle
    admin += "PRODUCT TYPE =MAP ORIENTED PRODUCT SIZE =FULL SCENE "
    admin += "VOLUME #/# IN SET =1/1 PIXELS PER LINE =%5d LINES PER BAND =%5d/%5d " % (
        cells, lines, lines)
    admin += "START LINE # =    1 BLOCKING FACTOR = 1 REC SIZE =%11d PIXEL SIZE =%5.2f " % (
        cells * lines, size)
    admin += "OUTPUT BITS PER PIXEL = 8 ACQUIRED BITS PER PIXEL = 8 "
    admin += "BANDS PRESENT =%-7s " % bands
    for f in files:
        admin += "FILENAME =%-29s " % f
    x, y = ul
    right, bottom = x + size * (cells - 1), y - size * (lines - 1)

    def corner(name, e, n):
        return "%s = 0350000.0000W 075000.0000S %13.3f %13.3f " % (name, e, n)

    geo = "GEOMETRIC DATA MAP PROJECTION =UTM  ELLIPSOID =WGS_84            DATUM =WGS84   "
    geo += "USGS PROJECTION PARAMETERS =" + "".join(
        "%24.15f" % v for v in [6378137.0, 6356752.3142] + [0] * 13)
    geo += " USGS MAP ZONE =-25 "
    geo += corner("UL", x, y) + corner("UR", right, y) + corner("LR", right, bottom) + \
        corner("LL", x, bottom)
    with open(path, "w") as f:
        f.write(record(admin) + record("GAINS AND BIASES IN ASCENDING BAND NUMBER") + record(geo))


def scene(directory, reflective, thermal, pan, pan_header=True, fixed=True):
    os.makedirs(directory)
    ul = UL
    names = {"hrf": "header.hrf", "htm": "header.htm", "hpn": "header.hpn"} if fixed else \
        {k: "%s_%s.FST" % (STEM, k.upper()) for k in ("hrf", "htm", "hpn")}
    files = ["%s_B%s0.FST" % (STEM, b) for b in "123457"]
    for f, band in zip(files, reflective):
        band.tofile(os.path.join(directory, f))
    header(os.path.join(directory, names["hrf"]), "123457", files, 349, 352, 28.5, ul)
    files = ["%s_B61.FST" % STEM, "%s_B62.FST" % STEM]
    for f, band in zip(files, thermal):
        band.tofile(os.path.join(directory, f))
    header(os.path.join(directory, names["htm"]), "LH", files, 175, 176, 57.0, ul, "2.50")
    if pan_header:
        pan.tofile(os.path.join(directory, "%s_B80.FST" % STEM))
        header(os.path.join(directory, names["hpn"]), "8", ["%s_B80.FST" % STEM], 698, 704,
               14.25, ul)
    return names


def gdal_bands(path):
    a = gdal.Open(path).ReadAsArray()
    return a.reshape(-1, *a.shape[-2:])


def repeat(a, factor, lines, cells):
    return np.repeat(np.repeat(a, factor, axis=0), factor, axis=1)[:lines, :cells]


def reading(path, out, bands, lines, cells, window=()):
    probe("read", path, out, *window)
    return np.fromfile(out, dtype=np.uint8).reshape(lines, bands, cells).transpose(1, 0, 2)


def main():
    work = workdir()
    os.chdir(work)
    ds = gdal.Open(sample("L7_ETMs.tif"))
    reflective = ds.ReadAsArray()
    rng = np.random.default_rng(7)
    thermal = np.stack([reflective[5][::2, ::2], 255 - reflective[5][::2, ::2]])
    pan = (repeat(reflective[3], 2, 704, 698).astype(np.int32) +
           rng.integers(0, 4, (704, 698))).clip(0, 255).astype(np.uint8)

    full = os.path.join(work, "full")
    names = scene(full, reflective, thermal, pan)
    named = os.path.join(full, "%s_B10.FST" % STEM)
    out = probe("header", named, "full.kss")
    check("translator: Landsat 7 FastL7A" in out, "scene not claimed: %s" % out)
    fields, bands = header_fields("full.kss")
    check(bands == NAMES, "band names: %s" % bands)
    check(fields.get("NrOfCellsPerLine") == "698" and fields.get("NrOfLines") == "704" and
          float(fields.get("Xdimension", 0)) == 14.25, "grid: %s" % fields)
    check(fields.get("Projection") == "SUTM25" and fields.get("Datum") == "WGS84",
          "space: %s" % fields)
    gt = gdal.Open(os.path.join(full, names["hpn"])).GetGeoTransform()
    x = float(fields["Eastings"]) - float(fields["RegistrationCellX"]) * 14.25
    y = float(fields["Northings"]) + float(fields["RegistrationCellY"]) * 14.25
    check(abs(x - gt[0]) < 1e-6 and abs(y - gt[3]) < 1e-6,
          "corner (%f, %f) against GDAL's origin of the pan header (%f, %f)" % (x, y, gt[0],
                                                                                gt[3]))
    check(abs(degrees(fields.get("Rotation", "0:0:0")) - 2.5) < 1e-9,
          "ANGLE 2.50 is 2.5 degrees: %s" % fields.get("Rotation"))

    got = reading(named, "full.raw", 9, 704, 698)
    hrf = gdal_bands(os.path.join(full, names["hrf"]))
    htm = gdal_bands(os.path.join(full, names["htm"]))
    hpn = gdal_bands(os.path.join(full, names["hpn"]))
    check(np.array_equal(hrf, reflective), "GDAL reads the reflective bands written")
    for b in range(6):
        check(np.array_equal(got[b], repeat(hrf[b], 2, 704, 698)),
              "reflective band %d twice across and down" % (b + 1))
    for b in range(2):
        check(np.array_equal(got[6 + b], repeat(htm[b], 4, 704, 698)),
              "thermal band %d four times across and down" % (b + 1))
    check(np.array_equal(got[8], hpn[0]), "pan band as GDAL reads it")
    window = reading(named, "window.raw", 9, 704, 600, (17, 0, 600, 704))
    check(np.array_equal(window, got[:, :, 17:617]), "window from cell 17")
    lines = reading(named, "lines.raw", 2, 9, 5, (101, 301, 5, 9, "1,7"))
    check(np.array_equal(lines, got[[0, 6], 301:310, 101:106]), "window of bands 1 and 7")

    # Headers named as the supplier names them, found among the directory's files.
    named_dir = os.path.join(work, "named")
    scene(named_dir, reflective, thermal, pan, fixed=False)
    probe("header", os.path.join(named_dir, "%s_HTM.FST" % STEM), "named.kss")
    check(header_fields("named.kss")[1] == NAMES, "headers found among the files")

    # Without a pan header the reflective bands are the finest: whole, thermal twice.
    nopan = os.path.join(work, "nopan")
    scene(nopan, reflective, thermal, pan, pan_header=False)
    named = os.path.join(nopan, "%s_B20.FST" % STEM)
    probe("header", named, "nopan.kss")
    fields, bands = header_fields("nopan.kss")
    check(bands == NAMES[:8] and fields.get("NrOfCellsPerLine") == "349" and
          fields.get("NrOfLines") == "352", "scene without pan: %s %s" % (fields, bands))
    got = reading(named, "nopan.raw", 8, 352, 349)
    check(np.array_equal(got[:6], reflective), "reflective bands whole without pan")
    check(np.array_equal(got[6], repeat(htm[0], 2, 352, 349)), "thermal twice without pan")

    # A band whose file is missing reads as zeros, the others as they are.
    shutil.copytree(full, "missing")
    os.remove(os.path.join("missing", "%s_B30.FST" % STEM))
    probe("read", os.path.join("missing", "%s_B10.FST" % STEM), "missing.raw", 0, 0, 698, 704,
          "3,4")
    got = np.fromfile("missing.raw", dtype=np.uint8).reshape(704, 2, 698).transpose(1, 0, 2)
    check(not got[0].any() and np.array_equal(got[1], repeat(hrf[3], 2, 704, 698)),
          "missing band file gives zeros")
    finish()


main()
