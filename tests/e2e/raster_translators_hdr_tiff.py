"""The ".hdr" translator and its own TIFF reader read what GDAL reads: band-interleaved files in
both byte orders, and TIFFs named by a GeoSPOT header in the layouts TIFF allows; headers it
cannot serve are refused with their messages."""
import os
import sys

import numpy as np
from osgeo import gdal

sys.path.insert(0, os.path.dirname(__file__))
from raster_translators_support import (check, finish, gdal_bil, header_fields, probe, read, run,
                                        sample, workdir)

work = workdir()
os.chdir(work)
os.mkdir("h")
l7 = sample("L7_ETMs.tif")


def geospot(tiff):
    """A ".hdr" whose only line names the TIFF; the header's name is that of the TIFF."""
    hdr = os.path.splitext(tiff)[0] + ".hdr"
    with open(hdr, "w") as f:
        f.write('RASTER_NAME "%s"\n' % tiff)
    return hdr


# BIL files written by GDAL, 8 and 16 bits, and a copy in the other byte order.
run("gdal_translate", "-q", "-of", "EHdr", "-b", "1", "-b", "2", "-b", "3", l7, "u8.bil")
run("gdal_translate", "-q", "-of", "EHdr", "-ot", "UInt16", "-scale", "0", "255", "0", "65000",
    "-b", "4", "-b", "5", "-b", "6", l7, "u16.bil")
for name in ("u8", "u16"):
    probe("read", name + ".hdr", name + ".raw")
    check(read(name + ".raw") == gdal_bil(name + ".bil", name + ".gdal"),
          "%s BIL reads as GDAL reads it" % name)
np.fromfile("u16.bil", dtype="<u2").astype(">u2").tofile("swapped.bil")
with open("u16.hdr") as f:
    text = f.read().replace("BYTEORDER      I", "BYTEORDER      M")
check("BYTEORDER      M" in text, "the 16-bit header states its byte order")
with open("swapped.hdr", "w") as f:
    f.write(text)
probe("read", "swapped.hdr", "swapped.raw")
check(read("swapped.raw") == read("gdal/u16.gdal"), "a most-significant-first copy reads in machine order")
# Windows of the BIL files: neighbouring bands, bands with one between them, one band twice.
for hdr, bands in (("u16", "1,2"), ("u16", "1,3"), ("u16", "2,2"), ("swapped", "1,3"), ("u8", "3")):
    raw = "%s_%s.raw" % (hdr, bands.replace(",", ""))
    probe("read", hdr + ".hdr", raw, 17, 33, 120, 90, bands)
    extra = ["-srcwin", "17", "33", "120", "90"]
    for b in bands.split(","):
        extra += ["-b", b]
    source = "u8.bil" if hdr == "u8" else "u16.bil"
    check(read(raw) == gdal_bil(source, raw + ".gdal", extra),
          "bands %s of a window of %s.hdr read as GDAL reads them" % (bands, hdr))

# Every cell type GDAL writes to a BIL (its PIXELTYPE telling sign and reals), in both byte
# orders, and 64-bit reals, which GDAL does not write, judged by numpy.
ramp = np.arange(2 * 7 * 9, dtype=np.float64).reshape(2, 7, 9)
for gdal_type, dtype, cell_type, cells in (
        ("Byte", "u1", "Unsigned8BitInteger", ramp % 256),
        ("Int16", "i2", "Signed16BitInteger", ramp * 211 - 15000),
        ("UInt16", "u2", "Unsigned16BitInteger", ramp * 509),
        ("Int32", "i4", "Signed32BitInteger", ramp * 15485863 - 2e9),
        ("UInt32", "u4", "Unsigned32BitInteger", ramp * 20000001 + 1.5e9),
        ("Float32", "f4", "IEEE4ByteReal", ramp * -1.375 + 0.1),
        ("Float64", "f8", "IEEE8ByteReal", ramp * 1e-7 - 123456.789)):
    cells = cells.astype(dtype)
    lines = np.transpose(cells, (1, 0, 2))  # band-interleaved by line
    name = "t_" + gdal_type
    if gdal_type == "Float64":
        lines.astype("<f8").tofile(name + ".bil")
        with open(name + ".hdr", "w") as f:
            f.write("BYTEORDER I\nLAYOUT BIL\nNROWS 7\nNCOLS 9\nNBANDS 2\nNBITS 64\n"
                    "BANDROWBYTES 72\nTOTALROWBYTES 144\nPIXELTYPE FLOAT\n")
    else:
        source = gdal.GetDriverByName("GTiff").Create(name + ".tif", 9, 7, 2,
                                                      gdal.GetDataTypeByName(gdal_type))
        source.SetGeoTransform([500000, 30, 0, 4200000, 0, -20])
        for b in range(2):
            source.GetRasterBand(b + 1).WriteArray(cells[b])
        source = None
        run("gdal_translate", "-q", "-of", "EHdr", name + ".tif", name + ".bil")
        gt = gdal.Open(name + ".bil").GetGeoTransform()
    with open(name + ".hdr") as f:
        text = f.read()
    big = name + "_m"
    lines.astype(">" + dtype).tofile(big + ".bil")
    with open(big + ".hdr", "w") as f:
        f.write(text.replace("BYTEORDER      I", "BYTEORDER      M")
                .replace("BYTEORDER I", "BYTEORDER M"))
    for stem in (name, big):
        probe("header", stem + ".hdr", "h/%s.kss" % stem)
        fields, _ = header_fields("h/%s.kss" % stem)
        check(fields.get("CellType") == cell_type,
              "%s.hdr holds %s cells: %s" % (stem, cell_type, fields.get("CellType")))
        probe("read", stem + ".hdr", stem + ".raw")
        check(read(stem + ".raw") == lines.astype("=" + dtype).tobytes(),
              "%s.hdr reads its cells in the machine's byte order" % stem)
        if gdal_type != "Float64":
            check(read(stem + ".raw") == gdal_bil(stem + ".bil", stem + ".gdal"),
                  "%s.hdr reads as GDAL reads it" % stem)
            centre = (gt[0] + gt[1] / 2, gt[3] + gt[5] / 2, gt[1], -gt[5])
            got = tuple(float(fields.get(k, "nan"))
                        for k in ("Eastings", "Northings", "Xdimension", "Ydimension"))
            check(got == centre and fields.get("RegistrationCellX") == "0.5",
                  "%s.hdr registers the centre of its first cell %s: %s" % (stem, centre, got))

# A header saved beside a ".hdr" names the ".bil" and reads through the translator of that file;
# one naming a file that is gone leaves the ".hdr" to the translators.
for side, data in (("t_Float32", "t_Float32.bil"), ("t_Int16", "gone.bil")):
    probe("header", side + ".hdr", "h/side.kss")
    with open("h/side.kss") as f:
        text = f.read()
    with open(side + ".kss", "w") as f:
        f.write(text.replace('"%s.bil"' % side, '"%s"' % data))
    probe("read", side + ".hdr", side + "_side.raw")
    check(read(side + "_side.raw") == read(side + ".raw"),
          "%s.hdr beside a header of %s reads its cells" % (side, data))
    os.remove(side + ".kss")

# TIFFs through the library's own reader.
run("tiffcp", "-c", "lzw", l7, "striped_lzw.tif")
run("gdal_translate", "-q", "-co", "TILED=YES", "-co", "BLOCKXSIZE=32", "-co", "BLOCKYSIZE=32",
    l7, "tiled.tif")
for tiff in ("striped_lzw.tif", "tiled.tif"):
    probe("read", geospot(tiff), tiff + ".raw")
    check(read(tiff + ".raw") == gdal_bil(l7, "l7.gdal"), "%s reads as GDAL reads it" % tiff)
probe("read", geospot("tiled.tif"), "window.raw", 17, 33, 120, 90, "2,5")
check(read("window.raw") == gdal_bil(l7, "window.gdal", ["-srcwin", "17", "33", "120", "90", "-b",
                                                          "2", "-b", "5"]),
      "a window of two bands of the tiled TIFF")
l7_copy = "l7.tif"
run("cp", l7, l7_copy)
out = probe("header", geospot(l7_copy), "h/l7.kss")
fields, bands = header_fields("h/l7.kss")
check(len(bands) == 6, "the DEFLATE TIFF has six bands: %s" % bands)
probe("read", geospot(l7_copy), "deflate.raw")
check(read("deflate.raw") == read("gdal/l7.gdal"), "the DEFLATE TIFF reads as GDAL reads it")

# A 4-bit palette image: lc.tif's classes folded into 16 entries of its colour table.
lc_ds = gdal.Open(sample("lc.tif"))
lc = lc_ds.GetRasterBand(1)
table = gdal.ColorTable()
for k in range(16):
    table.SetColorEntry(k, lc.GetColorTable().GetColorEntry(k * 7 % 100))
out_ds = gdal.GetDriverByName("GTiff").Create("palette4.tif", lc.XSize, lc.YSize, 1, gdal.GDT_Byte,
                                              ["NBITS=4"])
out_ds.GetRasterBand(1).SetColorTable(table)
out_ds.GetRasterBand(1).WriteArray(lc.ReadAsArray() % 16)
out_ds = None
probe("read", geospot("palette4.tif"), "palette4.raw")
check(read("palette4.raw") == gdal_bil("palette4.tif", "palette4.gdal", ["-expand", "rgb"]),
      "a 4-bit palette TIFF reads as its colours")

l7_ds = gdal.Open(l7)
grey = l7_ds.GetRasterBand(1).ReadAsArray()
out_ds = gdal.GetDriverByName("GTiff").Create("white.tif", grey.shape[1], grey.shape[0], 1,
                                              gdal.GDT_Byte, ["PHOTOMETRIC=MINISWHITE"])
out_ds.GetRasterBand(1).WriteArray(grey)
out_ds = None
white_ds = gdal.Open("white.tif")
stored = white_ds.GetRasterBand(1).ReadAsArray()
probe("read", geospot("white.tif"), "white.raw")
check(read("white.raw") == (255 - stored).astype(np.uint8).tobytes(),
      "a min-is-white TIFF reads as 255 - v")

# Georeferencing from the keys.
run("gdal_translate", "-q", "-a_srs", "EPSG:32633", "-b", "1", l7, "utm.tif")
probe("header", geospot("utm.tif"), "h/utm.kss")
fields, _ = header_fields("h/utm.kss")
check(fields["Projection"] == "NUTM33" and fields["Datum"] == "WGS84",
      "EPSG 32633 reads as %s %s" % (fields["Projection"], fields["Datum"]))
run("gdal_translate", "-q", "-a_srs", "EPSG:32633", "-mo", "AREA_OR_POINT=Point", "-b", "1", l7,
    "point.tif")
probe("header", geospot("point.tif"), "h/point.kss")
fields, _ = header_fields("h/point.kss")
check(fields.get("RegistrationCellX") == "0.5" and fields.get("RegistrationCellY") == "0.5",
      "a pixel-is-point file registers the centre of its first cell")

# Refusals.
run("cp", sample("olinda_dem_utm25s.tif"), "dem.tif")
out = probe("read", geospot("dem.tif"), "dem.raw", ok=False)
check(out.strip() == "error 171: KSS Raster error: GeoTIFF translator does not support images "
      "which are 32 bit(s) in depth.", "the Float32 DEM is refused: " + out)
with open("control.hdr", "wb") as f:
    f.write(b"NCOLS 10\nNROWS 5\x01\nNBANDS 1\n")
out = probe("read", "control.hdr", "control.raw", ok=False)
check(out.strip() == "error 169: KSS Raster error: Filetype unknown",
      "a header holding a control character is not a header: " + out)
with open("bsq.hdr", "w") as f:
    f.write("NCOLS 10\nNROWS 5\nLAYOUT BSQ\n")
out = probe("read", "bsq.hdr", "bsq.raw", ok=False)
check(out.strip() == "error 171: KSS Raster error: The ARC/INFO raster translator only supports "
      "BIL format data.", "a band-sequential layout is refused: " + out)

finish()
