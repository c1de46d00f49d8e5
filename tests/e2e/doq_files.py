"""DOQ files written from their layouts: the keyword header (version 2) and the fixed-format
header of four image lines (version 1). GDAL's DOQ drivers read files of 500 x 500 and more."""
import numpy as np


def version2(path, cube, interleave="BIP", system="UTM", zone=17, origin=(500000.5, 4000000.5),
             begin="BEGIN_USGS_DOQ_HEADER"):
    """cube: (bands, lines, cells) of 8-bit cells; one band is black and white, three colour."""
    bands, lines, cells = cube.shape
    records = [begin, 'QUADRANGLE_NAME "TESTQUAD"', "QUADRANT NW",
               "BAND_ORGANIZATION %s" % ("BIP" if interleave == "BIP" else "SINGLE FILE")]
    records += ["BAND_CONTENT BLACK&WHITE"] if bands == 1 else \
        ["BAND_CONTENT RED", "BAND_CONTENT GREEN", "BAND_CONTENT BLUE"]
    records += ["BITS_PER_PIXEL 8", "SAMPLES_AND_LINES %d %d" % (cells, lines),
                "HORIZONTAL_DATUM NAD83", "HORIZONTAL_COORDINATE_SYSTEM %s" % system,
                "COORDINATE_ZONE %d" % zone, "HORIZONTAL_UNITS METERS",
                "HORIZONTAL_RESOLUTION 1.000000", "XY_ORIGIN %.3f %.3f" % origin,
                "STANDARD_VERSION 1 2", "BYTE_COUNT 2000", "END_USGS_HEADER"]
    # Each record of 80 bytes: the text, "*" before the last byte while records follow.
    text = "".join(r.ljust(78)[:78] + "*\n" for r in records).ljust(2000)
    data = cube.transpose(1, 2, 0) if interleave == "BIP" else cube.transpose(1, 0, 2)
    with open(path, "wb") as f:
        f.write(text.encode() + np.ascontiguousarray(data).tobytes())


def put(record, first, text):
    record[first - 1:first - 1 + len(text)] = text.encode()


def version1(path, cube, storage=4, datum=1, zone=5, origin=(500000.5, 4000499.5), image=True):
    """cube: (bands, lines, cells) of 8-bit cells; storage 3 by line, 4 by pixel. The records
    are image lines; "D" marks the exponents of the corners. Without image: the header alone."""
    bands, lines, cells = cube.shape
    length = cells * bands
    r1, r2, r3, r4 = (bytearray(b" " * length) for _ in range(4))
    put(r1, 1, "TESTQUAD".ljust(38))
    put(r1, 39, "NWUSCA")
    put(r1, 45, "CA")
    put(r1, 138, "USGS")
    put(r1, 142, "%3d" % 1)
    put(r1, 145, "%6d%6d" % (lines, cells))
    put(r1, 157, "%3d" % {1: 1, 3: 5, 4: 6, 5: 9}[bands])
    put(r1, 160, "%3d" % 1)
    put(r1, 163, "%3d" % storage)
    put(r1, 166, "%2d%2d%2d" % (2, datum, 0))
    put(r1, 172, "%24.15E" % 0.0)
    put(r1, 196, "%3d%6d%3d" % (1, zone, 2))
    corners = [origin[0], origin[1] - lines, origin[0], origin[1], origin[0] + cells, origin[1],
               origin[0] + cells, origin[1] - lines]
    put(r1, 208, "".join(("%24.15E" % v).replace("E", "D") for v in corners))
    put(r3, 289, "%24.15E%24.15E" % origin)
    put(r4, 24, "%12.6f" * 6 % (1, 1, 0, 1, 1, 0))
    put(r4, 289, "%3d" % 1)
    data = cube.transpose(1, 2, 0) if storage == 4 else cube.transpose(1, 0, 2)
    with open(path, "wb") as f:
        f.write(bytes(r1 + r2 + r3 + r4))
        if image:
            f.write(np.ascontiguousarray(data).tobytes())
