"""The GDAL translator reads what GDAL reads: real GeoTIFFs and copies in GDAL's other formats,
through the core library's claim passes and line reads, with the header GDAL's geotransform and
spatial reference give."""
import math
import os
import re
import subprocess
import sys
import zipfile

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
from raster_translators_support import (check, degrees, finish, gdal_bil, gdalinfo, header_fields,
                                        probe, read, run, sample, workdir)

import ctypes


def write_ycbcr_jpeg_tiff(path, rgb_lines):
    """A JPEG-compressed YCbCr TIFF of the RGB lines (cell-interleaved), chroma not subsampled."""
    lib = ctypes.CDLL("libtiff.so.6")
    lib.TIFFOpen.restype = ctypes.c_void_p
    lib.TIFFOpen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    tif = ctypes.c_void_p(lib.TIFFOpen(path.encode(), b"w"))
    lines, width = rgb_lines.shape[0], rgb_lines.shape[1] // 3
    # ImageWidth, ImageLength, BitsPerSample, SamplesPerPixel, Compression JPEG, Photometric
    # YCbCr, contiguous planes, RowsPerStrip, YCbCrSubsampling 1 1, JPEG colour mode RGB.
    for tag, *values in ((256, width), (257, lines), (258, 8), (277, 3), (259, 7), (262, 6),
                         (284, 1), (278, 16), (530, 1, 1), (65538, 1)):
        assert lib.TIFFSetField(tif, ctypes.c_uint32(tag), *map(ctypes.c_int, values)) == 1
    for row in range(lines):
        line = np.ascontiguousarray(rgb_lines[row])
        assert lib.TIFFWriteScanline(tif, line.ctypes.data_as(ctypes.c_void_p),
                                     ctypes.c_uint32(row), ctypes.c_uint16(0)) == 1
    lib.TIFFClose(tif)

work = workdir()
os.chdir(work)
os.mkdir("h")
l7 = sample("L7_ETMs.tif")


def header(source, name):
    out = probe("header", source, "h/%s.kss" % name)
    fields, bands = header_fields("h/%s.kss" % name)
    return out, fields, bands


# The Landsat subset: six bands, the geotransform, every cell, and a window of two bands.
out, fields, bands = header(l7, "l7")
check("translator: GeoTIFF/TIFF" in out and "caps: 1" in out, "L7 claimed with resampling: " + out)
check(bands == ["Layer %d" % k for k in range(1, 7)], "L7 band names %s" % bands)
gt = gdalinfo(l7)["geoTransform"]
check(float(fields["Eastings"]) == gt[0] and float(fields["Northings"]) == gt[3],
      "L7 registration %s %s, gdalinfo %s" % (fields["Eastings"], fields["Northings"], gt))
check(float(fields["Xdimension"]) == gt[1] and float(fields["Ydimension"]) == -gt[5],
      "L7 cell size %s %s" % (fields["Xdimension"], fields["Ydimension"]))
check(float(fields.get("RegistrationCellX", 0)) == 0 and float(fields.get("RegistrationCellY", 0)) == 0,
      "L7 registered at the top-left corner")
probe("read", l7, "l7.raw")
check(read("l7.raw") == gdal_bil(l7, "l7_gdal.raw"), "L7 cells equal GDAL's")
probe("read", l7, "win.raw", 17, 33, 120, 90, "2,5")
check(read("win.raw") == gdal_bil(l7, "win_gdal.raw",
                                  ["-srcwin", "17", "33", "120", "90", "-b", "2", "-b", "5"]),
      "L7 window of bands 2 and 5 equals GDAL's")

# Single-cell reads through the translator (a one-cell window reopened for each) equal the
# cells gdallocationinfo reads, at the four corners and inside, in bytes and in reals.
dem = sample("olinda_dem_utm25s.tif")
for path in (l7, dem):
    width, height = gdalinfo(path)["size"]
    for line, cell in ((0, 0), (0, width - 1), (height - 1, 0), (height - 1, width - 1),
                       (height // 3, width // 2), (17, 5)):
        ours = [float(v) for v in probe("point", path, line, cell).split()]
        theirs = [float(v) for v in run("gdallocationinfo", "-valonly", path, cell, line).split()]
        check(ours == theirs, "%s cell %d of line %d: %s, GDAL %s" % (
            os.path.basename(path), cell, line, ours, theirs))
    # Through the cache of recent cells: neighbours within a block and across blocks, cells read
    # again, and more cells than the cache holds.
    cells = [(l, c) for l in (0, 3, 4, height - 1) for c in (0, 1, width - 1)]
    cells += [((7 * k) % height, (13 * k) % width) for k in range(70)] + cells
    out = probe("cached", path, *[v for pair in cells for v in pair]).splitlines()
    check(len(out) == len(cells), "%s: %d cached reads for %d cells" % (
        os.path.basename(path), len(out), len(cells)))
    wanted = subprocess.run(["gdallocationinfo", "-valonly", path], check=True, text=True,
                            capture_output=True, timeout=300,
                            input="".join("%d %d\n" % (c, l) for l, c in cells)).stdout.split()
    bands = len(out[0].split()) if out else 0
    for k, (line, cell) in enumerate(cells[:len(out)]):
        ours = [float(v) for v in out[k].split()]
        theirs = [float(v) for v in wanted[k * bands:(k + 1) * bands]]
        check(ours == theirs, "%s cached cell %d of line %d: %s, GDAL %s" % (
            os.path.basename(path), cell, line, ours, theirs))

# A view at half size, as the engine asks a resampling translator for a coarser grid.
info = gdalinfo(l7)
half = (round(info["size"][0] * 0.5), round(info["size"][1] * 0.5))
probe("view", l7, half[0], half[1], "half.raw")
check(read("half.raw") == gdal_bil(l7, "half_gdal.raw", ["-outsize", "50%", "50%", "-r",
                                                          "nearest"]),
      "L7 at half size equals gdal_translate -outsize 50% 50% -r nearest")

# The DEM: one grey band of reals in UTM 25 south without an EPSG code.
out, fields, bands = header(sample("olinda_dem_utm25s.tif"), "dem")
check(bands == ["Grey Layer"] and fields["CellType"] == "IEEE4ByteReal", "DEM %s %s" %
      (bands, fields["CellType"]))
check(fields["Projection"] == "SUTM25" and fields["Datum"] == "WGS84",
      "DEM space %s %s" % (fields["Projection"], fields["Datum"]))

# A rotated geotransform: the corners the header gives are GDAL's.
geomatrix = sample("geomatrix.tif")
out, fields, bands = header(geomatrix, "geomatrix")
e, n = float(fields["Eastings"]), float(fields["Northings"])
xd, yd = float(fields["Xdimension"]), float(fields["Ydimension"])
r = math.radians(degrees(fields["Rotation"]))
info = gdalinfo(geomatrix)
cells, lines = info["size"]
corners = info["cornerCoordinates"]
for name, (c, l) in {"upperLeft": (0, 0), "upperRight": (cells, 0), "lowerRight": (cells, lines),
                     "lowerLeft": (0, lines)}.items():
    x = e + c * xd * math.cos(r) - l * yd * math.sin(r)
    y = n - c * xd * math.sin(r) - l * yd * math.cos(r)
    check(abs(x - corners[name][0]) < 1e-6 and abs(y - corners[name][1]) < 1e-6,
          "geomatrix %s corner (%r, %r), gdalinfo %r" % (name, x, y, corners[name]))

# A grid running north-up, south-up (lines northwards) or with its cells westwards: a mirrored
# grid, which no rotation of positive cell sizes places, reads as RAW; the south-up grid's lines
# come north first, under a header registered for them; the others have GDAL's corners.
for name, ullr, placed in (("north_up", (500000, 4010000, 510000, 4000000), True),
                           ("south_up", (500000, 4000000, 510000, 4010000), True),
                           ("west", (510000, 4010000, 500000, 4000000), False)):
    run("gdal_translate", "-q", "-b", "1", "-a_srs", "EPSG:32633", "-a_ullr", *ullr, l7,
        name + ".tif")
    out, fields, bands = header(name + ".tif", name)
    if not placed:
        check((fields.get("Projection"), fields.get("CoordinateType")) == ("RAW", "RAW"),
              "%s grid reads as %s %s" % (name, fields.get("Projection"),
                                           fields.get("CoordinateType")))
        continue
    e, n = float(fields["Eastings"]), float(fields["Northings"])
    xd, yd = float(fields["Xdimension"]), float(fields["Ydimension"])
    r = math.radians(degrees(fields["Rotation"]))
    info = gdalinfo(name + ".tif")
    cells, lines = info["size"]
    turned = name == "south_up"
    # The delivered first line of a south-up grid is the file's last: its upper left is GDAL's
    # lower left.
    for corner, (c, l) in {"upperLeft": (0, 0), "lowerRight": (cells, lines)}.items():
        x = e + c * xd * math.cos(r) - l * yd * math.sin(r)
        y = n - c * xd * math.sin(r) - l * yd * math.cos(r)
        gdal_corner = {"upperLeft": "lowerLeft", "lowerRight": "upperRight"}[corner] \
            if turned else corner
        wanted = info["cornerCoordinates"][gdal_corner]
        check(abs(x - wanted[0]) < 1e-6 and abs(y - wanted[1]) < 1e-6,
              "%s %s corner (%r, %r), gdalinfo %r" % (name, corner, x, y, wanted))
    if turned:
        check("caps: 3" in out and fields["Projection"] == "NUTM33", "south_up claimed: " + out)
        probe("read", name + ".tif", name + ".raw")
        rows = np.frombuffer(gdal_bil(name + ".tif", name + "_gdal.raw"), np.uint8)
        check(read(name + ".raw") == rows.reshape(lines, cells)[::-1].tobytes(),
              "south_up lines north first")
        half = (round(cells * 0.5), round(lines * 0.5))
        probe("view", name + ".tif", half[0], half[1], name + "_half.raw")
        rows = np.frombuffer(gdal_bil(name + ".tif", name + "_half_gdal.raw",
                                      ["-outsize", "50%", "50%", "-r", "nearest"]), np.uint8)
        check(read(name + "_half.raw") == rows.reshape(half[1], half[0])[::-1].tobytes(),
              "south_up at half size: GDAL's lines of the file, north first")

# A palette image reads as its colours.
lc = sample("lc.tif")
out, fields, bands = header(lc, "lc")
check(bands == ["Red Layer", "Green Layer", "Blue Layer"], "lc band names %s" % bands)
probe("read", lc, "lc.raw")
check(read("lc.raw") == gdal_bil(lc, "lc_gdal.raw", ["-expand", "rgb"]),
      "lc colours equal gdal_translate -expand rgb")

# UTM zones by EPSG code, with and without a second digit.
for code, name in ((32633, "NUTM33"), (32605, "NUTM5")):
    run("gdal_translate", "-q", "-a_srs", "EPSG:%d" % code, "-b", "1", l7, "utm%d.tif" % code)
    out, fields, bands = header("utm%d.tif" % code, "utm%d" % code)
    check(fields["Projection"] == name and fields["Datum"] == "WGS84",
          "EPSG %d reads as %s %s" % (code, fields["Projection"], fields["Datum"]))


def geogcs_name(path):
    """The name of the geographic system under a file's reference, as gdalsrsinfo gives it."""
    found = re.search(r'GEOGCS\["([^"]*)"', run("gdalsrsinfo", "-o", "wkt1", path))
    return found.group(1) if found else None


def lonlat(path, points):
    """Longitude and latitude of cell corners (cell, line) of a file, by gdaltransform."""
    r = subprocess.run(["gdaltransform", "-t_srs", "EPSG:4326", path], capture_output=True,
                       text=True, timeout=600, input="".join("%d %d\n" % p for p in points))
    rows = [[float(v) for v in line.split()[:2]] for line in r.stdout.splitlines()]
    return rows if r.returncode == 0 and len(rows) == len(points) else None


# Spatial references: a code the EPSG table names; codes it lacks, read by their UTM zone or by
# their parameters in the projection tables (Lambert-93 has no grid there); references without
# an authority (one differing from LCC Europe in its latitude of origin alone is not that grid);
# geographic ones, on the datum the EPSG table names for their code, else on WGS84. Datum None: the name of the file's geographic system. A file
# saved again as a GeoTIFF from the header puts its corners where the original has them.
LCC = ("+proj=lcc +lat_1=35 +lat_2=65 +lat_0=52 +lon_0=10 +x_0=4000000 +y_0=2800000 "
       "+ellps=GRS80 +units=m +no_defs")
TM = ("+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +ellps=airy "
      "+units=m +no_defs")
references = [
    ("osgb", "EPSG:27700", (500000, 200000, 28.5), "TMOSGB", "OSGB36"),
    ("etrs_utm", "EPSG:25832", (500000, 5500000, 28.5), "NUTM32", "WGS84"),
    ("lcc_europe", "EPSG:3034", (4000000, 2800000, 28.5), "LCC_EUROPE", "ETRS89"),
    ("laea_europe", "EPSG:3035", (4321000, 3210000, 28.5), "LAEA_EUROPE", "ETRS89"),
    ("laea_canada", "EPSG:3573", (0, 0, 28.5), "LAEA_CANADA", "WGS84"),
    ("lambert93", "EPSG:2154", (700000, 6600000, 28.5), "LOCAL", None),
    ("custom_lcc", LCC, (4000000, 2800000, 28.5), "LCC_EUROPE", None),
    ("lcc_origin_40", LCC.replace("+lat_0=52", "+lat_0=40"), (4000000, 2800000, 28.5), "LOCAL",
     None),
    ("custom_tm", TM, (400000, 300000, 28.5), "BNG", None),
    ("etrs_geo", "EPSG:4258", (5, 52, 0.001), "GEODETIC", "WGS84"),
    ("nad27_geo", "EPSG:4267", (-100, 40, 0.001), "GEODETIC", "NAD27"),
]
cells, lines = gdalinfo(l7)["size"]
corners = [(0, 0), (cells, 0), (cells, lines), (0, lines), (cells // 3, lines // 2)]
for name, srs, (x, y, size), projection, datum in references:
    run("gdal_translate", "-q", "-a_srs", srs, "-a_ullr", x, y, x + cells * size,
        y - lines * size, "-b", "1", l7, "%s.tif" % name)
    datum = datum or geogcs_name("%s.tif" % name)
    out, fields, bands = header("%s.tif" % name, name)
    check((fields.get("Projection"), fields.get("Datum")) == (projection, datum),
          "%s reads as %s %s, not %s %s" % (srs, fields.get("Projection"), fields.get("Datum"),
                                            projection, datum))
    check(fields.get("CoordinateType") == "EN", "%s: coordinates %s" % (
        name, fields.get("CoordinateType")))
    out = probe("write", "GeoTIFF/TIFF", "h/%s.kss" % name, "%s_again.tif" % name, "w5=4")
    if projection == "LOCAL":
        continue
    if datum in ("WGS84", "OSGB36", "ETRS89", "NAD27"):
        theirs, ours = lonlat("%s.tif" % name, corners), lonlat("%s_again.tif" % name, corners)
        check(theirs is not None and ours is not None and
              all(abs(a - b) < 1e-8 for p, q in zip(theirs, ours) for a, b in zip(p, q)),
              "%s saved again: corners %s, the original's %s" % (name, ours, theirs))
    else:
        # A datum the geodetic tables do not know gives no ellipsoid: no reference is written.
        check("notice: This algorithm will be saved as a TIFF file without georeferencing."
              in out and not gdalinfo("%s_again.tif" % name).get("coordinateSystem", {}).get(
                  "wkt"),
              "%s saved again on datum %s: %s" % (name, datum, out))

# Copies in GDAL's other formats read as GDAL reads them.
copies = [
    ("AAIGrid", "grid.asc", ["-b", "3"]),
    ("HFA", "image.img", []),
    ("PNG", "image.png", ["-b", "1", "-b", "2", "-b", "3"]),
    ("DTED", "dem.dt0", ["-ot", "Int16", "-b", "4", "-a_srs", "EPSG:4326", "-a_ullr", "10", "47",
                         "11", "46", "-outsize", "121", "121"]),
]
for driver, name, extra in copies:
    run("gdal_translate", "-q", "-of", driver, *extra, l7, name)
    probe("read", name, name + ".raw")
    check(os.path.exists(name + ".raw") and read(name + ".raw") == gdal_bil(name, name + ".gdal"),
          "%s copy reads as GDAL reads it" % driver)

# Cells of types the header has no cell type for (complex, 64-bit integers) read as the
# unsigned bytes the header gives them, converted as gdal_translate -ot Byte converts them,
# through the resampled reads of a GeoTIFF and the plain reads of an Imagine file.
for driver, name, cell in (("GTiff", "cint16.tif", "CInt16"), ("GTiff", "cfloat32.tif", "CFloat32"),
                           ("GTiff", "int64.tif", "Int64"), ("GTiff", "uint64.tif", "UInt64"),
                           ("HFA", "cfloat32.img", "CFloat32")):
    run("gdal_translate", "-q", "-of", driver, "-ot", cell, "-b", "2", "-srcwin", "20", "10", "61",
        "47", l7, name)
    out, fields, bands = header(name, name.replace(".", "_"))
    check(fields.get("CellType") == "Unsigned8BitInteger", "%s %s cells: %s" % (
        driver, cell, fields.get("CellType")))
    probe("read", name, name + ".raw")
    check(os.path.exists(name + ".raw") and
          read(name + ".raw") == gdal_bil(name, name + ".gdal", ["-ot", "Byte"]),
          "%s %s cells read as gdal_translate -ot Byte gives them" % (driver, cell))

# JPEG-compressed YCbCr: the Y, Cb and Cr bytes converted by the BT.601 studio-range formula.
# gdal_translate subsamples the chroma, whose unconverted bytes GDAL delivers packed, so libtiff
# writes the file with whole-resolution chroma (its JPEG colour mode takes the RGB lines).
run("gdal_translate", "-q", "-of", "ENVI", "-co", "INTERLEAVE=BIP", "-b", "1", "-b", "2", "-b", "3",
    l7, "rgb.bip")
write_ycbcr_jpeg_tiff("ycbcr.tif", np.fromfile("rgb.bip", dtype=np.uint8).reshape(352, 349 * 3))
probe("read", "ycbcr.tif", "ycbcr.raw")
run("gdal_translate", "-q", "--config", "CONVERT_YCBCR_TO_RGB", "NO", "-of", "ENVI", "-co",
    "INTERLEAVE=BIL", "ycbcr.tif", "ycc_gdal.raw")
w, h = 349, 352
ycc = np.fromfile("ycc_gdal.raw", dtype=np.uint8).reshape(h, 3, w).astype(np.float64)
y = 1.164 * (ycc[:, 0] - 16)
cb, cr = ycc[:, 1] - 128, ycc[:, 2] - 128
rgb = np.stack([y + 1.596 * cr, y - 0.813 * cr - 0.392 * cb + 0.5, y + 2.017 * cb + 0.5], axis=1)
expected = np.trunc(np.clip(rgb, 0, 255)).astype(np.uint8)
got = np.fromfile("ycbcr.raw", dtype=np.uint8).reshape(h, 3, w)
check(np.array_equal(got, expected), "YCbCr converted: %d cells differ" % np.sum(got != expected))
# With chroma subsampled, as gdal_translate writes it, the cells are GDAL's RGB conversion.
run("gdal_translate", "-q", "-co", "COMPRESS=JPEG", "-co", "PHOTOMETRIC=YCBCR", "-b", "1", "-b",
    "2", "-b", "3", l7, "ycbcr_sub.tif")
probe("read", "ycbcr_sub.tif", "ycbcr_sub.raw")
check(read("ycbcr_sub.raw") == gdal_bil("ycbcr_sub.tif", "ycbcr_sub.gdal"),
      "subsampled YCbCr reads as GDAL converts it")

# Only the driver of a listed format reads a file: a virtual raster (VRT) named ".tif", which
# would read the file its text names, is no dataset, and neither is a data file GDAL would read
# through an archive or from a web address.
with open("secret", "wb") as f:
    f.write(b"SECRETDATA" * 10)
with open("virtual.tif", "w") as f:
    f.write('<VRTDataset rasterXSize="10" rasterYSize="10">\n'
            '  <VRTRasterBand dataType="Byte" band="1" subClass="VRTRawRasterBand">\n'
            '    <SourceFilename relativetoVRT="1">secret</SourceFilename>\n'
            '    <ImageOffset>0</ImageOffset><PixelOffset>1</PixelOffset>'
            '<LineOffset>10</LineOffset>\n'
            '  </VRTRasterBand>\n</VRTDataset>\n')
out = probe("header", "virtual.tif", "h/virtual.kss", ok=False)
check("translator:" not in out and not os.path.exists("h/virtual.kss"),
      "a VRT named .tif is claimed: " + out)
probe("read", "virtual.tif", "virtual.raw", ok=False)
check(not os.path.exists("virtual.raw"), "a VRT named .tif is read")
# A translated dataset's header whose data file is a name in a zip archive.
with zipfile.ZipFile("l7.zip", "w") as z:
    z.write(l7, "l7.tif")
with open("h/l7.kss") as f:
    text = f.read()
zipped = re.sub(r'(DataFile\t= )"[^"]*"', r'\1"/vsizip/%s/l7.zip/l7.tif"' % os.getcwd(), text)
check("/vsizip/" in zipped, "no data file in the L7 header")
with open("h/zipped.kss", "w") as f:
    f.write(zipped)
probe("read", "h/zipped.kss", "zipped.raw", ok=False)
check(not os.path.exists("zipped.raw"), "a header's /vsizip/ data file is read")

finish()
