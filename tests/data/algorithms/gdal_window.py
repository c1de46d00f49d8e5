# Reads a window of bands of a raw image through GDAL's ENVI driver (the .hdr beside it) and
# writes each band's cells in the machine's byte order, one file per band:
#   gdal_window.py <image> <xoff> <yoff> <xsize> <ysize> <first band> <last band> <output prefix>
# or, with "-", one such set of arguments a line of the standard input, split at tabs (a path
# may hold blanks).
import sys

from osgeo import gdal

gdal.UseExceptions()


def window(image, xoff, yoff, xsize, ysize, first, last, prefix):
    ds = gdal.Open(image)
    if ds.GetDriver().ShortName != "ENVI":
        sys.exit("not read through the ENVI header: " + ds.GetDriver().ShortName)
    for band in range(int(first), int(last) + 1):
        cells = ds.GetRasterBand(band).ReadAsArray(int(xoff), int(yoff), int(xsize), int(ysize))
        with open("%s%d" % (prefix, band), "wb") as out:
            out.write(cells.tobytes())


if sys.argv[1:] == ["-"]:
    for line in sys.stdin:
        if line.strip():
            window(*line.rstrip("\n").split("\t"))
else:
    window(*sys.argv[1:])
