"""The JPEG writer writes what cjpeg writes, the JPEG reader delivers what djpeg decodes, and the
colour modes and JPEG kinds they do not serve are refused with their messages."""
import os
import shutil
import sys

import numpy as np
from osgeo import gdal

sys.path.insert(0, os.path.dirname(__file__))
from raster_translators_support import check, finish, gdalinfo, header_fields, probe, read, run, \
    sample, workdir

work = workdir()
os.chdir(work)
l7 = sample("L7_ETMs.tif")
CELLS, LINES = 349, 352


def pnm_pixels(path):
    """The pixel bytes of a binary PPM or PGM (after its header)."""
    data = read(path)
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    return data[at + 1:]


def band_lines(pixels, channels, cells, lines, first=0, count=None):
    """Pixel-interleaved bytes as the probe writes them: each line's bands one after another, of
    the cells [first, first + count)."""
    count = cells if count is None else count
    out = bytearray()
    for line in range(lines):
        row = pixels[line * cells * channels:(line + 1) * cells * channels]
        for band in range(channels):
            out += row[first * channels + band:(first + count) * channels:channels]
    return bytes(out)


# The writer at quality 94 against cjpeg on the same pixels, in colour and in grey.
run("gdal_translate", "-q", "-of", "EHdr", "-b", "1", "-b", "2", "-b", "3", l7, "rgb.bil")
run("gdal_translate", "-q", "-of", "PNM", "-b", "1", "-b", "2", "-b", "3", l7, "rgb.ppm")
run("gdal_translate", "-q", "-of", "EHdr", "-b", "4", l7, "grey.bil")
run("gdal_translate", "-q", "-of", "PNM", "-b", "4", l7, "grey.pgm")
for source, pnm, mode in (("rgb.hdr", "rgb.ppm", 1), ("grey.hdr", "grey.pgm", 4)):
    out = source.replace(".hdr", ".jpg")
    probe("write", "JPEG", source, out, "w1=94", "w5=%d" % mode)
    run("sh", "-c", "cjpeg -quality 94 %s > cjpeg_%s" % (pnm, out))
    check(read(out) == read("cjpeg_" + out), "colour mode %d equals cjpeg -quality 94" % mode)


def native(stem, cells):
    """cells (bands, lines, cells) as the system's own dataset stem.kss over its data file."""
    kind = {np.int8: "Signed8BitInteger", np.uint16: "Unsigned16BitInteger",
            np.int16: "Signed16BitInteger",
            np.int32: "Signed32BitInteger", np.float32: "IEEE4ByteReal",
            np.float64: "IEEE8ByteReal"}[cells.dtype.type]
    bands, lines, width = cells.shape
    with open(stem + ".kss", "w") as f:
        f.write("DatasetHeader Begin\n\tVersion\t\t= \"7.1\"\n\tDataFile\t= \"%s\"\n"
                "\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n"
                "\tCoordinateSpace Begin\n\t\tDatum\t\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n"
                "\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n\tRasterInfo Begin\n"
                "\t\tCellType\t= %s\n\t\tCellInfo Begin\n\t\t\tXdimension\t= 1.0\n"
                "\t\t\tYdimension\t= 1.0\n\t\tCellInfo End\n\t\tNrOfLines\t= %d\n"
                "\t\tNrOfCellsPerLine\t= %d\n\t\tRegistrationCoord Begin\n\t\t\tMetersX\t= 0\n"
                "\t\t\tMetersY\t= 0\n\t\tRegistrationCoord End\n\t\tNrOfBands\t= %d\n"
                "\tRasterInfo End\nDatasetHeader End\n" % (os.path.abspath(stem), kind, lines,
                                                           width, bands))
    cells.astype(cells.dtype.newbyteorder("<")).transpose(1, 0, 2).tofile(stem)
    return stem + ".kss"


def write_pnm(path, pixels):
    """A binary PGM (lines x cells) or PPM (lines x cells x 3) of bytes."""
    kind = b"P6" if pixels.ndim == 3 else b"P5"
    with open(path, "wb") as f:
        f.write(b"%s\n%d %d\n255\n" % (kind, pixels.shape[1], pixels.shape[0]))
        f.write(pixels.astype(np.uint8).tobytes())


# Wider cells become bytes as the core converts cell types (clamped to 0 to 255, reals rounded
# half up): the JPEG equals cjpeg's of the converted pixels, in colour and in grey.
lines, cells = np.mgrid[0:37, 0:53]
values = np.stack([(lines * 7 + cells * 3 + b * 50) % 341 - 40 + (cells % 2) * 0.5
                   for b in range(3)])
for numpy_type in (np.int8, np.uint16, np.int16, np.int32, np.float32, np.float64):
    typed = np.maximum(values, 0) if numpy_type == np.uint16 else values
    typed = np.minimum(typed, 127) if numpy_type == np.int8 else typed
    if np.issubdtype(numpy_type, np.integer):
        typed = np.floor(typed)
    expected = np.clip(np.floor(typed + 0.5), 0, 255)
    for mode, bands in ((1, 3), (4, 1)):
        name = "%s_%d" % (np.dtype(numpy_type).name, mode)
        source = native(name, typed[:bands].astype(numpy_type))
        write_pnm(name + ".pnm", np.moveaxis(expected, 0, -1) if bands == 3 else expected[0])
        probe("write", "JPEG", source, name + ".jpg", "w1=94", "w5=%d" % mode)
        run("sh", "-c", "cjpeg -quality 94 %s.pnm > cjpeg_%s.jpg" % (name, name))
        check(read(name + ".jpg") == read("cjpeg_%s.jpg" % name),
              "%s cells in colour mode %d equal cjpeg's of their bytes" % (name, mode))

out = probe("write", "JPEG", "rgb.hdr", "multi.jpg", "w5=3", ok=False)
check(out.strip() == "error 171: KSS Raster error: JPEG translator only supports output to "
      "Greyscale or RGB images.", "multi-layer refused: " + out)
out = probe("write", "JPEG", "rgb.hdr", "absent/multi.jpg", "w5=3", ok=False)
check(out.strip() == 'error 1: Cannot open file "absent/multi.jpg"',
      "a refused colour mode where no file can be made: " + out)

# A JPEG that a full device refuses fails with the library's message, in a line's write (a large
# image) or in the close (a small one), and the link named stays a link.
for source in ("rgb.hdr", "uint16_1.kss"):
    os.symlink("/dev/full", "full.jpg")
    out = probe("write", "JPEG", source, "full.jpg", "w5=1", ok=False)
    check(out.strip() == "error 171: KSS Raster error: Output file write error --- out of disk "
          "space?" and os.path.islink("full.jpg"), "%s onto a full device: %s" % (source, out))
    os.remove("full.jpg")

# The reader against djpeg: every line, and the cells 20 to 29.
run("sh", "-c", "djpeg -pnm rgb.jpg > decoded.ppm")
pixels = pnm_pixels("decoded.ppm")
probe("read", "rgb.jpg", "all.raw")
check(read("all.raw") == band_lines(pixels, 3, CELLS, LINES), "every line equals djpeg's")
# Windows of cells and lines from the left edge, the middle and the right edge: the decoder
# skips the lines above and decodes only the blocks over the window, and the cells still equal
# djpeg's full decode.
for first, count, top, lines in ((20, 10, 0, LINES), (192, 16, 100, 50), (340, 9, 330, 22)):
    probe("read", "rgb.jpg", "window.raw", first, top, count, lines)
    check(read("window.raw") == band_lines(pixels[top * CELLS * 3:], 3, CELLS, lines, first,
                                           count),
          "cells %d to %d of lines %d to %d equal djpeg's" % (first, first + count - 1, top,
                                                              top + lines - 1))
run("sh", "-c", "djpeg -pnm grey.jpg > decoded.pgm")
probe("read", "grey.jpg", "grey.raw")
check(read("grey.raw") == pnm_pixels("decoded.pgm"), "a grey JPEG equals djpeg's")

# A four-channel (CMYK) JPEG: each band named after its ink holds that ink, as GDAL decodes it.
inks = gdal.GetDriverByName("MEM").Create("", 40, 24, 4, gdal.GDT_Byte)
for band in range(4):
    inks.GetRasterBand(band + 1).WriteArray(
        (np.add.outer(np.arange(24), np.arange(40)) * (band + 1) * 3 % 256).astype(np.uint8))
gdal.GetDriverByName("JPEG").CreateCopy("cmyk.jpg", inks, options=["QUALITY=90"])
inks = None
gdal.SetConfigOption("GDAL_JPEG_TO_RGB", "NO")
decoded = gdal.Open("cmyk.jpg")
expected = b"".join(decoded.GetRasterBand(b + 1).ReadAsArray()[line].tobytes()
                    for line in range(24) for b in range(4))
decoded = None
probe("read", "cmyk.jpg", "cmyk.raw")
check(read("cmyk.raw") == expected, "the inks of a CMYK JPEG in their named bands")

# The headers the reader builds: GDAL's size, bands named by their colours, one byte a cell and
# no place, for a grey, a colour and a CMYK JPEG.
for name, names in (("grey.jpg", ["Greyscale"]), ("rgb.jpg", ["Red", "Green", "Blue"]),
                    ("cmyk.jpg", ["Cyan", "Magenta", "Yellow", "Black"])):
    out = probe("header", name, name + ".kss")
    fields, bands = header_fields(name + ".kss")
    size = gdalinfo(name)["size"]
    check("translator: JPEG \n" in out and bands == names and
          [fields.get(k) for k in ("DataFile", "SourceDataset", "DataSetType", "Datum",
                                   "Projection", "CoordinateType", "Units", "CellType",
                                   "NrOfCellsPerLine", "NrOfLines", "NrOfBands")] ==
          [name, name, "Translated", "RAW", "RAW", "RAW", "natural", "Unsigned8BitInteger",
           str(size[0]), str(size[1]), str(len(names))],
          "the header of %s: %s %s %s" % (name, out, fields, bands))

# A progressive JPEG is refused with its message, also under an extension no translator lists.
run("sh", "-c", "cjpeg -progressive rgb.ppm > progressive.jpg")
shutil.copy("progressive.jpg", "progressive.jpeg")
for name in ("progressive.jpg", "progressive.jpeg"):
    out = probe("read", name, "p.raw", ok=False)
    check(out.strip() == "error 171: KSS Raster error: Progressive JPEG files are not currently "
          "supported", "%s refused: %s" % (name, out))

finish()
