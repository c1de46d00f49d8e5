"""The DOQ translator on files of both header versions, against GDAL's DOQ1 and DOQ2 drivers:
the cells of every band and of a band alone, the origin and the coordinate space, and the
coordinate systems it refuses."""
import os

import numpy as np
from osgeo import gdal

from doq_files import version1, version2
from raster_translators_support import check, finish, gdal_bil, header_fields, probe, read, \
    workdir

gdal.UseExceptions()


def same_corner(fields, path):
    gt = gdal.Open(path).GetGeoTransform()
    x = float(fields["Eastings"]) - float(fields.get("RegistrationCellX", 0)) * gt[1]
    y = float(fields["Northings"]) + float(fields.get("RegistrationCellY", 0)) * gt[1]
    return abs(x - gt[0]) < 1e-6 and abs(y - gt[3]) < 1e-6


def main():
    os.chdir(workdir())
    rng = np.random.default_rng(11)
    colour = rng.integers(0, 256, (3, 500, 500), dtype=np.uint8)
    grey = rng.integers(0, 256, (1, 500, 500), dtype=np.uint8)

    cases = [("v2_bip.doq", lambda p: version2(p, colour), "NUTM17", "NAD83", "DOQ2"),
             ("v2_grey.doq", lambda p: version2(p, grey, interleave="BIL"), "NUTM17", "NAD83",
              "DOQ2"),
             ("v1_bip.doq", lambda p: version1(p, colour), "NUTM5", "NAD27", "DOQ1")]
    for name, write, projection, datum, driver in cases:
        write(name)
        out = probe("header", name, name + ".kss")
        check("translator: USGS Digital Ortho Quad" in out, "%s not claimed: %s" % (name, out))
        fields, bands = header_fields(name + ".kss")
        check(gdal.Open(name).GetDriver().ShortName == driver, "%s is GDAL's %s" % (name, driver))
        check(fields.get("Projection") == projection and fields.get("Datum") == datum,
              "%s space: %s" % (name, fields))
        check(same_corner(fields, name), "%s corner against GDAL's origin: %s" % (name, fields))
        check(bands == ["band %d" % (b + 1) for b in range(gdal.Open(name).RasterCount)],
              "%s bands: %s" % (name, bands))
        probe("read", name, name + ".raw")
        check(read(name + ".raw") == gdal_bil(name, name + ".bil"),
              "%s differs from GDAL's reading" % name)

    # Band storage 3 is interleaved by line (GDAL's DOQ1 driver reads every file by pixel).
    version1("v1_bil.doq", colour, storage=3, datum=4, zone=17)
    probe("read", "v1_bil.doq", "v1_bil.raw")
    check(np.array_equal(np.fromfile("v1_bil.raw", np.uint8).reshape(500, 3, 500),
                         colour.transpose(1, 0, 2)), "band storage 3 read by line")

    # Band 2 alone of a pixel-interleaved file, in a window.
    probe("read", "v2_bip.doq", "band2.raw", 7, 5, 40, 30, "2")
    check(np.array_equal(np.fromfile("band2.raw", np.uint8).reshape(30, 40), colour[1, 5:35, 7:47]),
          "band 2 alone of a pixel-interleaved file")
    # A lower-case BEGIN keyword is a version 2 header all the same.
    version2("lower.doq", grey, begin="begin_usgs_doq_header")
    out = probe("header", "lower.doq", "lower.kss")
    check("translator: USGS Digital Ortho Quad" in out, "lower-case header not claimed: %s" % out)

    # Coordinate systems it refuses, with their texts.
    version2("spcs.doq", grey, system="SPCS")
    version1("wgs84.doq", colour, datum=3)
    for name, text in [("spcs.doq", "DOQ translator found unsupported coordinate system [SPCS]."),
                       ("wgs84.doq", "Unsupported coordinate system")]:
        out = probe("header", name, name + ".kss", ok=False)
        check(text in out, "%s: %s" % (name, out))
    # A header-only version 1 file holds no image: refused rather than read from its header.
    version1("headonly.doq", colour[:, :4, :], image=False)
    with open("headonly.doq", "r+b") as f:
        f.truncate(4 * 1500 - 1)
    out = probe("header", "headonly.doq", "headonly.kss", ok=False)
    check(out.startswith("error "), "cut header: %s" % out)
    finish()


main()
