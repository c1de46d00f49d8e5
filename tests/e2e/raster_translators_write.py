"""Datasets saved through the writing translators are what other tools read: GeoTIFF and NITF
through GDAL, TIFF through the ".hdr" library's own writer (keys, palette), ".hdr" and UDF; with
the georeferencing the formats can carry and notices for what they cannot."""
import json
import os
import math
import re
import subprocess
import sys

import numpy as np
from osgeo import gdal, osr

sys.path.insert(0, os.path.dirname(__file__))
from raster_translators_support import (check, finish, gdal_bil, gdalinfo, header_fields, probe,
                                        read, run, sample, workdir)

work = workdir()
os.chdir(work)
l7 = sample("L7_ETMs.tif")
CELLS, LINES, SIZE = 349, 352, 28.5
ULX, ULY = 288790.5, 9120746.5  # the centre of the first cell


def bil(name, bands, space):
    """A BIL dataset of L7 bands whose ".hdr" names a datum and projection and registers the
    centre of the first cell."""
    args = ["gdal_translate", "-q", "-of", "EHdr"]
    for b in bands:
        args += ["-b", str(b)]
    run(*args, l7, name + ".bil")
    datum, projection, ulx, uly, size = space
    with open(name + ".hdr", "w") as f:
        f.write("BYTEORDER I\nLAYOUT BIL\nNROWS %d\nNCOLS %d\nNBANDS %d\nNBITS 8\n"
                "ULXMAP %.17g\nULYMAP %.17g\nXDIM %.17g\nYDIM %.17g\n"
                "SPHEROID_NAME %s\nPROJECTION_NAME %s\n"
                % (LINES, CELLS, len(bands), ulx, uly, size, size, datum, projection))
    return name + ".hdr"


UTM = ("WGS84", "NUTM33", ULX, ULY, SIZE)
utm3 = bil("utm3", [1, 2, 3], UTM)
utm1 = bil("utm1", [4], UTM)
gdal_bil(utm1.replace(".hdr", ".bil"), "utm1.raw")


def epsg_of(info):
    found = re.findall(r'ID\["EPSG",(\d+)\]\]\s*$',
                       info.get("coordinateSystem", {}).get("wkt", ""))
    return int(found[-1]) if found else None


def notices(out):
    return [line for line in out.splitlines() if line.startswith("notice: ")]


# GeoTIFF through GDAL: the origin is the corner of the first cell; UTM 33 is EPSG 32633.
out = probe("write", "GeoTIFF/TIFF", utm3, "utm.tif", "w5=3")
info = gdalinfo("utm.tif")
gt = info["geoTransform"]
check(abs(gt[0] - (ULX - SIZE / 2)) < 1e-6 and abs(gt[3] - (ULY + SIZE / 2)) < 1e-6 and
      gt[1] == SIZE and gt[5] == -SIZE, "GeoTIFF origin at the top-left corner: %s" % gt)
check(epsg_of(info) == 32633, "GeoTIFF in EPSG 32633: %s" % epsg_of(info))
check(gdal_bil("utm.tif", "utm_tif.raw") == gdal_bil("utm3.bil", "utm3.raw"),
      "GeoTIFF cells equal the source's")
check(notices(out) == [], "no notice for a UTM GeoTIFF: %s" % out)
# Only GDAL's translator writes ".tif"; its compression ids are 0 none and 1 LZW.
tif_writers = [line for line in probe("list").splitlines()
               if ".tif" in line.split("|")[1].split(";") and int(line.split("|")[2]) & 2]
check(tif_writers == ["GeoTIFF/TIFF|.tiff;.tif|3|ksm_raster_gdal.so"],
      "one translator writes .tif: %s" % tif_writers)
for word, compression in (("0", None), ("1", "LZW")):
    probe("write", "GeoTIFF/TIFF", utm3, "lzw%s.tif" % word, "w5=3", "w9=" + word)
    structure = gdalinfo("lzw%s.tif" % word)["metadata"].get("IMAGE_STRUCTURE", {})
    check(structure.get("COMPRESSION") == compression,
          "compression id %s: %s" % (word, structure))
    check(gdal_bil("lzw%s.tif" % word, "lzw%s.raw" % word) == read("gdal/utm3.raw"),
          "compression id %s keeps the cells" % word)
geo = bil("geo", [1], ("WGS84", "GEODETIC", -34.9, -7.95, 0.0003))
probe("write", "GeoTIFF/TIFF", geo, "geo.tif", "w5=4")
info = gdalinfo("geo.tif")
check(epsg_of(info) == 4326 and info["coordinateSystem"]["wkt"].startswith("GEOGCRS"),
      "a GEODETIC dataset is saved in the geographic system EPSG 4326")
# A projection the tables define, on a datum they know, is saved with its parameters and the
# datum's ellipsoid (gdalsrsinfo judges them); a projection whose parameters the writer does not
# set, or a datum without an ellipsoid, leaves the file without a reference and says so: never a
# geographic system for eastings and northings.
NO_REFERENCE = ["notice: This algorithm will be saved as a TIFF file without georeferencing."]
for stem, datum, projection, wanted in (
        ("laea", "ETRS89", "LAEA_EUROPE", "+proj=laea +lat_0=52 +lon_0=10 +x_0=4321000 "
         "+y_0=3210000 +ellps=GRS80"),
        ("bng", "OSGB36", "BNG", "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 "
         "+y_0=-100000 +ellps=airy"),
        ("soldner", "DHDN", "SOLDNER_BERLIN", None),
        ("nodatum", "NODATUM", "LAEA_EUROPE", None)):
    header = bil(stem, [1], (datum, projection, 40000.5, 10000.5, 10))
    out = probe("write", "GeoTIFF/TIFF", header, stem + ".tif", "w5=4")
    wkt = gdalinfo(stem + ".tif").get("coordinateSystem", {}).get("wkt", "")
    if wanted:
        proj4 = run("gdalsrsinfo", "-o", "proj4", stem + ".tif").split() if wkt else []
        check(all(term in proj4 for term in wanted.split()) and notices(out) == [],
              "%s on %s saved as %s, not %s: %s" % (projection, datum, proj4, wanted, out))
    else:
        check(wkt == "" and notices(out) == NO_REFERENCE,
              "%s on %s saved with the reference %r: %s" % (projection, datum, wkt, out))

# The TIFF writer of the ".hdr" library: keys, and a palette.
def listgeo(path):
    return subprocess.run(["listgeo", path], capture_output=True, text=True, timeout=600).stdout


probe("tiff-write", utm3, "keys.tif", "w5=3")
check("PCS = 32633 " in listgeo("keys.tif"),
      "the TIFF writer's key: " + listgeo("keys.tif"))
nahrwan = bil("nahrwan", [1], ("NAHRWAN", "NUTM39", 500000.5, 2800000.5, 30))
probe("tiff-write", nahrwan, "nahrwan.tif", "w5=4")
check("PCS = 27039 " in listgeo("nahrwan.tif"),
      "NAHRWAN NUTM39 is code 27039: " + listgeo("nahrwan.tif"))
# Multi-layer TIFFs of any number of layers are images libtiff decodes, with the source's cells.
for bands in ([4], [4, 5], [1, 2, 3, 4, 5]):
    stem = "layers%d" % len(bands)
    probe("tiff-write", bil(stem, bands, UTM), stem + ".tif", "w5=3")
    decoded = subprocess.run(["tiff2rgba", stem + ".tif", stem + "_rgba.tif"], capture_output=True,
                             text=True, timeout=600)
    check(decoded.returncode == 0, "%d layers: libtiff decodes the image: %s" % (len(bands),
                                                                               decoded.stderr))
    check(gdal_bil(stem + ".tif", stem + "_tif.raw") == gdal_bil(stem + ".bil", stem + ".raw"),
          "%d layers: the cells of the source" % len(bands))

# A header in latitude and longitude holds its positions in radians; every writer gives the file
# its origin in the units of its cell sizes, as GDAL reads it: degrees for GEODETIC, the
# projection's eastings and northings for a projection, turned with the header; also with units
# the geodetic library has no system for ("METERS" of GEODETIC).
np.arange(200, dtype=np.uint8).tofile("ll.raw")


def ll_header(name, projection, cell, rotation, units):
    with open(name, "w") as f:
        f.write('DatasetHeader Begin\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
                '\tByteOrder\t= LSBFirst\n\tDataFile\t= "ll.raw"\n\tCoordinateSpace Begin\n'
                '\t\tDatum\t= "WGS84"\n\t\tProjection\t= "%s"\n\t\tCoordinateType\t= LL\n'
                '\t\tUnits\t= "%s"\n\t\tRotation\t= %s\n\tCoordinateSpace End\n'
                '\tRasterInfo Begin\n'
                '\t\tCellType\t= Unsigned8BitInteger\n\t\tCellInfo Begin\n'
                '\t\t\tXdimension\t= %r\n\t\t\tYdimension\t= %r\n\t\tCellInfo End\n'
                '\t\tNrOfLines\t= 10\n\t\tNrOfCellsPerLine\t= 20\n'
                '\t\tRegistrationCoord Begin\n\t\t\tLatitude\t= -33:30:0.0\n'
                '\t\t\tLongitude\t= 151:15:0.0\n\t\tRegistrationCoord End\n\t\tNrOfBands\t= 1\n'
                '\tRasterInfo End\nDatasetHeader End\n' % (projection, units, rotation, cell, cell))
    return name


geo_srs, utm_srs = osr.SpatialReference(), osr.SpatialReference()
geo_srs.ImportFromEPSG(4326)
utm_srs.ImportFromEPSG(32756)
for srs in (geo_srs, utm_srs):
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
utm_x, utm_y = osr.CoordinateTransformation(geo_srs, utm_srs).TransformPoint(151.25, -33.5)[:2]
TIFF = (("tiff-write",), ".tif")
GEOTIFF = (("write", "GeoTIFF/TIFF"), ".tif")
BIL = (("write", "ESRI BIL and GeoSPOT"), ".hdr")
for stem, projection, units, cell, turn, x0, y0, tolerance, writers in (
        ("ll", "GEODETIC", "natural", 0.001, 0, 151.25, -33.5, 1e-9, (TIFF, GEOTIFF, BIL)),
        ("ll_m", "GEODETIC", "METERS", 0.001, 0, 151.25, -33.5, 1e-9, (TIFF, GEOTIFF, BIL)),
        ("ll_utm", "SUTM56", "METERS", 30.0, 0, utm_x, utm_y, 1e-3, (TIFF, GEOTIFF, BIL)),
        ("ll_turned", "GEODETIC", "natural", 0.001, 30, 151.25, -33.5, 1e-9, (TIFF, GEOTIFF))):
    kss = ll_header(stem + ".kss", projection, cell, "%d:0:0.0" % turn, units)
    c, s_ = math.cos(math.radians(turn)), math.sin(math.radians(turn))
    want = [x0, cell * c, -cell * s_, y0, -cell * s_, -cell * c]
    for k, (command, extension) in enumerate(writers):
        name = "%s_%d%s" % (stem, k, extension)
        probe(*command, kss, name, "w5=4")
        info = gdalinfo(name.replace(".hdr", ".bil"))
        gt = info.get("geoTransform", [])
        check(len(gt) == 6 and all(abs(g - w) < (tolerance if i in (0, 3) else 1e-9 * cell)
                  for i, (g, w) in enumerate(zip(gt, want))),
              "%s %s: origin and steps %s, expected %s" % (stem, command, gt, want))
        check(extension != ".tif" or epsg_of(info) == (4326 if projection == "GEODETIC" else 32756),
              "%s %s: EPSG %s" % (stem, command, epsg_of(info)))

def dms(value, latitude):
    v = abs(value)
    d = int(v)
    m = int((v - d) * 60)
    s = int(((v - d) * 60 - m) * 60 + 0.5)
    if s >= 60:
        s, m = 0, m + 1
        if m >= 60:
            m, d = 0, d + 1
    return ("%2d%2d%2d%c" if latitude else "%3d%2d%2d%c") % (
        d, m, s, ("S" if value < 0 else "N") if latitude else ("W" if value < 0 else "E"))


probe("write", "National Imagery Transmission Format", "ll.kss", "ll.ntf", "w5=4")
igeolo = gdalinfo("ll.ntf")["metadata"][""].get("NITF_IGEOLO", "").rjust(60)
left, right, top, bottom = 151.2505, 151.2695, -33.5005, -33.5095
expected = "".join(dms(y, True) + dms(x, False)
                   for x, y in ((left, top), (right, top), (right, bottom), (left, bottom)))
check(igeolo == expected, "NITF corners in degrees: %r, expected %r" % (igeolo, expected))

probe("tiff-write", utm3, "palette.tif", "w5=2")
tiffinfo = subprocess.run(["tiffinfo", "-c", "palette.tif"], capture_output=True, text=True,
                          timeout=600).stdout
entries = re.findall(r"^\s+\d+:\s+\d+\s+\d+\s+\d+$", tiffinfo, re.M)
check("palette color" in tiffinfo and len(entries) == 256,
      "a 256-entry colour map (%d entries)" % len(entries))
decoded = np.frombuffer(gdal_bil("palette.tif", "palette.raw", ["-expand", "rgb"]), np.uint8)
source = np.frombuffer(read("gdal/utm3.raw"), np.uint8)
ours = np.mean(np.abs(decoded.astype(int) - source.astype(int)))
run("gdal_translate", "-q", "-of", "PNM", "-b", "1", "-b", "2", "-b", "3", l7, "source.ppm")
with open("map.ppm", "wb") as f:
    f.write(subprocess.run(["pnmcolormap", "256", "source.ppm"], capture_output=True,
                           timeout=600, check=True).stdout)
with open("remapped.ppm", "wb") as f:
    f.write(subprocess.run(["pnmremap", "-mapfile=map.ppm", "-nofloyd", "source.ppm"],
                           capture_output=True, timeout=600, check=True).stdout)
netpbm_bil = gdal_bil("remapped.ppm", "remapped.raw")
theirs = np.mean(np.abs(np.frombuffer(netpbm_bil, np.uint8).astype(int) - source.astype(int)))
check(ours <= 1.25 * theirs + 1, "palette error %.3f, netpbm's %.3f" % (ours, theirs))

# ".hdr" output read by GDAL's EHdr driver.
probe("write", "ESRI BIL and GeoSPOT", utm1, "out.hdr")
info = gdalinfo("out.bil")
gt = info["geoTransform"]
band = info["bands"][0]
check(info["size"] == [CELLS, LINES] and band["type"] == "Byte", "the BIL's size and type")
check(abs(gt[0] - (ULX - SIZE / 2)) < 1e-6 and abs(gt[3] - (ULY + SIZE / 2)) < 1e-6,
      "the BIL's origin %s" % gt)
with open("out.hdr") as f:
    text = f.read()
check("byteorder I" in text, "the BIL's byte order: " + text)
check(gdal_bil("out.bil", "out_bil.raw") == read("gdal/utm1.raw"), "the BIL's cells")
# 16-bit cells keep their byte order.
run("gdal_translate", "-q", "-of", "EHdr", "-ot", "UInt16", "-scale", "0", "255", "0", "65000",
    "-b", "5", l7, "u16.bil")
probe("write", "ESRI BIL and GeoSPOT", "u16.hdr", "out16.hdr")
info = gdalinfo("out16.bil")
check(info["bands"][0]["type"] == "UInt16", "16-bit BIL type")
check(gdal_bil("out16.bil", "out16.raw") == gdal_bil("u16.bil", "u16.raw"), "16-bit BIL cells")
# Signed cells keep their sign and reals stay reals, for GDAL and for the translator's own
# reading; GDAL reads no 64-bit reals from a BIL.
heights = (np.arange(20 * 10, dtype=np.int32).reshape(10, 20) * 997 - 150000)
for cell_type, dtype, gdal_type in (("IEEE4ByteReal", "<f4", "Float32"),
                                    ("IEEE8ByteReal", "<f8", None),
                                    ("Signed16BitInteger", "<i2", "Int16"),
                                    ("Signed32BitInteger", "<i4", "Int32")):
    cells = (heights % 30000 - 15000 if dtype == "<i2" else heights).astype(dtype)
    if dtype[1] == "f":
        cells = (cells / 7.0 + 0.25).astype(dtype)
    cells.tofile("signed.raw")
    with open("signed.kss", "w") as f:
        f.write(open(ll_header("signed_template.kss", "SUTM56", 30.0, "0:0:0.0", "METERS"))
                .read().replace("Unsigned8BitInteger", cell_type).replace("ll.raw", "signed.raw"))
    probe("write", "ESRI BIL and GeoSPOT", "signed.kss", "signed.hdr")
    if gdal_type:
        written = gdal.Open("signed.bil")
        band = written.GetRasterBand(1)
        check(gdal.GetDataTypeName(band.DataType) == gdal_type and
              np.array_equal(band.ReadAsArray(), cells), "%s BIL read by GDAL" % cell_type)
        band = written = None
    probe("header", "signed.hdr", "signed_back.kss")
    back = header_fields("signed_back.kss")[0].get("CellType")
    check(back == cell_type, "%s BIL read back as %s" % (cell_type, back))
    probe("read", "signed.hdr", "signed_read.raw")
    check(read("signed_read.raw") == cells.tobytes(), "%s BIL read back" % cell_type)
# Signed bytes in a GeoTIFF: signed samples for libtiff, and signed cells when read back.
cells = (heights % 256 - 128).astype(np.int8)
cells.tofile("signed.raw")
with open("signed8.kss", "w") as f:
    f.write(open("signed.kss").read().replace("Signed32BitInteger", "Signed8BitInteger"))
probe("write", "GeoTIFF/TIFF", "signed8.kss", "signed8.tif", "w5=4")
tiffinfo = subprocess.run(["tiffinfo", "signed8.tif"], capture_output=True, text=True,
                          timeout=600).stdout
check("Sample Format: signed integer" in tiffinfo, "signed samples: " + tiffinfo)
probe("header", "signed8.tif", "signed8_back.kss")
check(header_fields("signed8_back.kss")[0].get("CellType") == "Signed8BitInteger",
      "signed bytes read back as such: %s" % header_fields("signed8_back.kss")[0].get("CellType"))
probe("read", "signed8.tif", "signed8_read.raw")
check(read("signed8_read.raw") == cells.tobytes(), "signed bytes' cells read back")

# UDF: a native header, the data and a ".hdr", read alike by the core and by GDAL.
probe("write", "UDF", utm3, "udf.kss")
check(all(os.path.exists(f) for f in ("udf.kss", "udf.bil", "udf.hdr")), "UDF's three files")
probe("read", "udf.kss", "udf_core.raw")
check(read("udf_core.raw") == gdal_bil("udf.bil", "udf_gdal.raw") == read("gdal/utm3.raw"),
      "UDF read alike by the core and GDAL")

# A dataset without datum or projection: a plain file and the notice of each writer; the GeoTIFF
# keeps its origin and cell sizes.
np.zeros(200, np.uint8).tofile("raw.raw")
with open("raw.kss", "w") as f:
    f.write('DatasetHeader Begin\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
            '\tByteOrder\t= LSBFirst\n\tDataFile\t= "raw.raw"\n\tCoordinateSpace Begin\n'
            '\t\tDatum\t= "RAW"\n\t\tProjection\t= "RAW"\n\t\tCoordinateType\t= RAW\n'
            '\t\tUnits\t= "natural"\n\t\tRotation\t= 0:0:0.0\n\tCoordinateSpace End\n'
            '\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n\t\tCellInfo Begin\n'
            '\t\t\tXdimension\t= 2\n\t\t\tYdimension\t= 3\n\t\tCellInfo End\n'
            '\t\tNrOfLines\t= 10\n\t\tNrOfCellsPerLine\t= 20\n'
            '\t\tRegistrationCoord Begin\n\t\t\tMetersX\t= 100\n\t\t\tMetersY\t= 50\n'
            '\t\tRegistrationCoord End\n\t\tNrOfBands\t= 1\n\tRasterInfo End\n'
            'DatasetHeader End\n')
for command, name, notice in (
        (("write", "GeoTIFF/TIFF"), "raw_g.tif", "This algorithm has no datum or projection "
         "information\\nThis algorithm will be saved as a TIFF file without georeferencing."),
        (("write", "National Imagery Transmission Format"), "raw.ntf",
         "This algorithm has no datum or projection information\\n"
         "This algorithm will be saved as a NITF file without georeferencing."),
        (("tiff-write",), "raw_t.tif", "This algorithm has no projection or datum information. "
         "Defaulting to a standard TIFF file.")):
    out = probe(*command, "raw.kss", name, "w5=4")
    check(notices(out) == ["notice: " + notice], "%s: the notice %s" % (name, out))
    info = gdalinfo(name)
    check("coordinateSystem" not in info and (name != "raw.ntf" or "NITF_IGEOLO" not in
                                                info["metadata"][""]),
          "%s: no coordinate system" % name)
check(gdalinfo("raw_g.tif").get("geoTransform") == [100, 2, 0, 50, 0, -3],
      "the GeoTIFF keeps origin and cell sizes: %s" % gdalinfo("raw_g.tif").get("geoTransform"))

# A rotated dataset is refused before any file is written.
for description, name in (("ESRI BIL and GeoSPOT", "rotated.hdr"), ("UDF", "rotated.kss")):
    out = probe("write", description, sample("geomatrix.tif"), name, ok=False)
    check(out.strip() == 'error 171: KSS Raster error: Cannot save a rotated dataset to an '
          'ArcInfo ".HDR" file.', "%s refuses a rotated dataset: %s" % (description, out))
    stem = os.path.splitext(name)[0]
    check(not any(os.path.exists(stem + e) for e in (".hdr", ".bil", ".kss")),
          "no file of the refused %s" % description)

# NITF: JPEG 2000 with the corners of a UTM dataset; none for NAD27, with a notice unless quiet.
NITF = "National Imagery Transmission Format"
out = probe("write", NITF, utm1, "utm.ntf", "w5=4")
md = gdalinfo("utm.ntf")["metadata"][""]
corners = [(ULX, ULY), (ULX + (CELLS - 1) * SIZE, ULY),
           (ULX + (CELLS - 1) * SIZE, ULY - (LINES - 1) * SIZE), (ULX, ULY - (LINES - 1) * SIZE)]
igeolo = "".join("%2d%6d%7d" % (33, int(x + 0.5), int(y + 0.5)) for x, y in corners)
check(md.get("NITF_IC") == "C8" and md.get("NITF_ICORDS") == "N", "NITF compression and corners")
check(md.get("NITF_IGEOLO") == igeolo, "NITF_IGEOLO %r, expected %r" % (md.get("NITF_IGEOLO"),
                                                                       igeolo))
check(gdal_bil("utm.ntf", "utm_ntf.raw") == read("gdal/utm1.raw"), "lossless NITF cells")
check(notices(out) == [], "no notice for a UTM NITF: " + out)
# A NITF that a full device refuses fails, and the link named stays a link.
os.symlink("/dev/full", "full.ntf")
out = probe("write", NITF, utm1, "full.ntf", "w5=4", ok=False)
check(out.strip() == 'error 5: Cannot write to file "full.ntf"' and os.path.islink("full.ntf"),
      "a NITF onto a full device: %s, link kept %s" % (out.strip(), os.path.islink("full.ntf")))
os.remove("full.ntf")
# An RGB save: each band holds the source band its colour names (the NITF holds blue first).
l7_bands = gdal.Open(l7)
for name, description in (("rgb.ntf", NITF), ("rgb.tif", "GeoTIFF/TIFF")):
    probe("write", description, utm3, name, "w5=1")
    out_file = gdal.Open(name)
    held = {}
    for b in range(1, out_file.RasterCount + 1):
        band = out_file.GetRasterBand(b)
        held[gdal.GetColorInterpretationName(band.GetColorInterpretation())] = band.ReadAsArray()
    check(sorted(held) == ["Blue", "Green", "Red"] and
          all(np.array_equal(held[colour], l7_bands.GetRasterBand(k).ReadAsArray())
              for colour, k in (("Red", 1), ("Green", 2), ("Blue", 3))),
          "%s: the colours name the bands they hold (%s)" % (name, sorted(held)))
    out_file = None
nad27 = bil("nad27", [4], ("NAD27", "NUTM33", ULX, ULY, SIZE))
out = probe("write", NITF, nad27, "nad27.ntf", "w5=4")
check(notices(out) == ["notice: NITF translator will only output georeferencing information when "
                       "input datum is WGS84 and input projection is either UTM or GEODETIC.\\n"
                       "This algorithm will be saved as a NITF file without georeferencing."],
      "the datum notice: " + out)
check("NITF_IGEOLO" not in gdalinfo("nad27.ntf")["metadata"][""], "no corners for NAD27")
out = probe("write", NITF, nad27, "quiet.ntf", "w5=4", "-quiet")
check(notices(out) == [] and os.path.exists("quiet.ntf"), "a quiet save shows no notice: " + out)
# Corners no NITF field holds, as a header may give them: a UTM origin of 10^12 m eastings gives
# none, with the notice; a longitude of 10^26 degrees is brought into -180 to 180 degrees.
far = bil("far", [4], ("WGS84", "NUTM33", 1e12, ULY, SIZE))
out = probe("write", NITF, far, "far.ntf", "w5=4")
check(notices(out) == ["notice: The image corners do not fit the NITF's corner coordinate "
                       "fields.\\nThis algorithm will be saved as a NITF file without "
                       "georeferencing."], "the corners notice: " + out)
check("NITF_IGEOLO" not in gdalinfo("far.ntf")["metadata"][""], "no corners for 10^12 m")
turns = bil("turns", [4], ("WGS84", "GEODETIC", 1e26, -7.95, 0.0003))
out = probe("write", NITF, turns, "turns.ntf", "w5=4")
# GDAL's metadata leaves out the field's leading blanks.
igeolo = gdalinfo("turns.ntf")["metadata"][""].get("NITF_IGEOLO", "").rjust(60)
longitudes = [int(igeolo[k + 7:k + 10]) for k in range(0, len(igeolo), 15)]
check(len(igeolo) == 60 and all(0 <= d <= 180 for d in longitudes),
      "the corners of 10^26 degrees: %r %s" % (igeolo, out))


# Cells other than bytes and one to four bands through the TIFF writers and the NITF writer, read
# back by GDAL: each save writes the bands its colour mode takes with the source's cells, or is
# refused before any file is made. RGB takes three bands (a NITF holds blue first); the NITF's
# JPEG 2000 coding holds unsigned bytes and 16-bit integers only.
CELL_TYPES = (("Unsigned8BitInteger", "u1"), ("Signed8BitInteger", "i1"),
              ("Unsigned16BitInteger", "<u2"), ("Signed16BitInteger", "<i2"),
              ("Unsigned32BitInteger", "<u4"), ("Signed32BitInteger", "<i4"),
              ("IEEE4ByteReal", "<f4"), ("IEEE8ByteReal", "<f8"))


def cells_header(stem, cell_type, dtype, bands, data=None):
    """A UTM dataset of 7 x 6 cells, its lines band after band; the cells by line, band, cell."""
    v = np.arange(6 * bands * 7).reshape(6, bands, 7) * 37 % 250
    # Over the range of each type: the sign, the upper bytes, the fractions.
    cells = {"u1": v, "i1": v % 200 - 100, "u2": v * 250, "i2": (v - 125) * 250,
             "u4": v * 16000000, "i4": (v - 125) * 16000000}.get(dtype[-2:], (v - 100) * 1.5 + 0.25)
    cells = cells.astype(dtype)
    cells.tofile(stem + ".raw")
    with open(stem + ".kss", "w") as f:
        f.write('DatasetHeader Begin\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
                '\tByteOrder\t= LSBFirst\n\tDataFile\t= "%s"\n\tCoordinateSpace Begin\n'
                '\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM33"\n\t\tCoordinateType\t= EN\n'
                '\t\tUnits\t= "METERS"\n\t\tRotation\t= 0:0:0.0\n\tCoordinateSpace End\n'
                '\tRasterInfo Begin\n\t\tCellType\t= %s\n\t\tCellInfo Begin\n'
                '\t\t\tXdimension\t= 30\n\t\t\tYdimension\t= 30\n\t\tCellInfo End\n'
                '\t\tNrOfLines\t= 6\n\t\tNrOfCellsPerLine\t= 7\n\t\tRegistrationCoord Begin\n'
                '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 4000000\n\t\tRegistrationCoord End\n'
                '\t\tNrOfBands\t= %d\n\tRasterInfo End\nDatasetHeader End\n'
                % (data or stem + ".raw", cell_type, bands))
    return stem + ".kss", cells


RGB_REFUSED = "error 171: KSS Raster error: GDAL translator needs three bands for an RGB image."
for cell_type, dtype in CELL_TYPES:
    for bands in (1, 2, 3, 4):
        kss, cells = cells_header("c_%s_%d" % (dtype[-2:], bands), cell_type, dtype, bands)
        for writer, command, extension in (("tiff", ("tiff-write",), ".tif"),
                                           ("gtif", ("write", "GeoTIFF/TIFF"), ".tif"),
                                           ("ntf", ("write", NITF), ".ntf")):
            for mode in (1, 3, 4):
                name = "%s_%s_%d%s" % (kss[:-4], writer, mode, extension)
                what = "%s %d bands %s mode %d" % (cell_type, bands, writer, mode)
                out = probe(*command, kss, name, "w5=%d" % mode, ok=False)
                refusal = None
                if writer != "tiff" and mode == 1 and bands < 3:
                    refusal = RGB_REFUSED
                elif writer == "ntf" and dtype[-2:] not in ("u1", "u2", "i2"):
                    refusal = 'error 5: Cannot write to file "%s"' % name
                if refusal:
                    check(out.strip() == refusal and not os.path.exists(name),
                          "%s: refused before any file (%s)" % (what, out.strip()))
                    continue
                written = gdal.Open(name) if os.path.exists(name) else None
                check(written is not None, "%s: written (%s)" % (what, out.strip()))
                if written is None:
                    continue
                held = np.stack([written.GetRasterBand(b + 1).ReadAsArray()
                                 for b in range(written.RasterCount)], axis=1)
                written = None
                want = cells[:, :1] if mode == 4 else cells
                if mode == 1 and writer != "tiff":
                    want = cells[:, 2::-1] if writer == "ntf" else cells[:, :3]
                check(held.dtype == want.dtype and np.array_equal(held, want),
                      "%s: the cells (%s %s, expected %s %s)" % (what, held.dtype, held.shape,
                                                                 want.dtype, want.shape))
# A refused NITF is refused when it is opened, before a line of the source is read.
kss, _ = cells_header("nodata", "IEEE4ByteReal", "<f4", 2, data="missing.raw")
out = probe("write", NITF, kss, "nodata.ntf", "w5=3", ok=False)
check(out.strip() == 'error 5: Cannot write to file "nodata.ntf"',
      "a NITF of reals is refused at its opening: %s" % out.strip())

# A save named with a dot of its own gets the world file of that name, which GDAL finds, and
# leaves the world file of the image named like the part before the dot alone.
registry = os.path.join(work, "registry")
os.makedirs(os.path.join(registry, "user"), exist_ok=True)
with open(os.path.join(registry, "user", "registry"), "w") as f:
    f.write('[Software\\Nordvane Imaging\\Common]\n"WriteWorldFileOnSave"=1:1\\x00\n')
kss, _ = cells_header("kept", "Unsigned8BitInteger", "u1", 3)
for other in ("kept.tfw", "kept.blw"):
    with open(other, "w") as f:
        f.write("another image's")
for command, name, world in ((("write", "GeoTIFF/TIFF"), "kept.v2.tif", "kept.v2.tfw"),
                             (("write", "ESRI BIL and GeoSPOT"), "kept.v2.hdr", "kept.v2.blw")):
    probe(*command, kss, name, "w5=3", env={"KSM_REGISTRY_DIR": registry})
    check(os.path.exists(world), "%s: its world file %s" % (name, world))
check(all(read(other) == b"another image's" for other in ("kept.tfw", "kept.blw")),
      "the world files of kept.tif and kept.bil are left alone")
from_world = subprocess.run(["gdalinfo", "-json", "--config", "GDAL_GEOREF_SOURCES", "WORLDFILE",
                             "kept.v2.tif"], capture_output=True, text=True, timeout=600).stdout
from_world = json.loads(from_world) if from_world else {}
check("kept.v2.tfw" in [os.path.basename(f) for f in from_world.get("files", [])] and
      from_world.get("geoTransform") == gdalinfo("kept.v2.tif").get("geoTransform"),
      "GDAL reads the world file of kept.v2.tif: %s" % from_world.get("files"))

finish()
