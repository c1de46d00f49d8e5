"""imp_landsatfast on revision C products written here from the record layout: four bands of
60 x 40 cells in UTM zone 33 north, blocked four lines a record. GDAL's FAST driver reads the same
header and band files (its origin is the upper-left pixel's corner)."""
import os

import numpy as np
from osgeo import gdal

from import_support import check, converse, dataset, finish, header_text, header_value, \
    no_outputs, run, tape_installation, workdir, write_tape_image

gdal.UseExceptions()

CELLS, LINES, BLOCKING, PIXEL = 60, 40, 4, 30.0
UL = (500015.0, 4999985.0)  # the centre of the upper-left pixel


def put(record, offset, text):
    record[offset:offset + len(text)] = text.encode()


def keyed(record, offset, key, value):
    put(record, offset - len(key), key)
    put(record, offset, value)


def header_records(date="19980815", bands="1234"):
    r1, r2, r3 = (bytearray(b" " * 1536) for _ in range(3))
    put(r1, 0, "REQ ID =0000000000000_00000_00 LOC =190/028000000")
    keyed(r1, 70, "ACQUISITION DATE =", date)
    keyed(r1, 110, "SATELLITE =LANDSAT5 SENSOR =", "TM   ")
    keyed(r1, 842, "PIXELS PER LINE =", "%5d" % CELLS)
    keyed(r1, 864, "LINES PER BAND =", "%5d" % LINES)
    keyed(r1, 894, "START LINE # =", "%5d" % 1)
    keyed(r1, 917, "BLOCKING FACTOR =", "%2d" % BLOCKING)
    keyed(r1, 935, "RECORD LENGTH =", "%5d" % (BLOCKING * CELLS))
    keyed(r1, 954, "PIXEL SIZE =", "%6.2f" % PIXEL)
    keyed(r1, 1055, "BANDS PRESENT =", bands.ljust(7))
    for k, b in enumerate(bands):
        put(r1, 1100 + 40 * k, "FILENAME =%-29s" % ("band%s.dat" % b))
    put(r1, 1520, "REV            C")
    put(r2, 0, "RAD GAINS/BIASES =")
    put(r3, 0, "GEOMETRIC DATA MAP PROJECTION =UTM  ELLIPSOID =WGS84              DATUM =WGS84")
    keyed(r3, 160, "USGS MAP ZONE =", "%6.2f" % 33)
    keyed(r3, 1300, "USGS PROJECTION PARAMETERS =",
          "".join("%12.3f" % v for v in [6378137.0, 6356752.3142] + [0] * 13))
    x, y = UL
    for name, offset, e, n in [("UL", 561, x, y), ("UR", 1000, x + PIXEL * (CELLS - 1), y),
                               ("LR", 1060, x + PIXEL * (CELLS - 1), y - PIXEL * (LINES - 1)),
                               ("LL", 1120, x, y - PIXEL * (LINES - 1))]:
        put(r3, offset, "%s = 0150000.000E 450000.0000N %13.3f %13.3f" % (name, e, n))
    keyed(r3, 995, "ANGLE =", " 0.00")
    return bytes(r1), bytes(r2), bytes(r3)


def product(directory, cube, upper=False, **kw):
    os.makedirs(directory)
    with open(os.path.join(directory, "HEADER.DAT" if upper else "header.dat"), "wb") as f:
        f.write(b"".join(header_records(**kw)))
    for b in range(cube.shape[0]):
        name = ("BAND%d.DAT" if upper else "band%d.dat") % (b + 1)
        cube[b].tofile(os.path.join(directory, name))


def main():
    work = workdir()
    cube = np.random.default_rng(8).integers(0, 256, (4, LINES, CELLS), dtype=np.uint8)
    disk = os.path.join(work, "disk")
    product(disk, cube)
    header = os.path.join(disk, "header.dat")
    gdal_cube = gdal.Open(header).ReadAsArray()
    gt = gdal.Open(header).GetGeoTransform()
    check(np.array_equal(gdal_cube, cube), "GDAL reads the bands written")

    status, out, err = run("imp_landsatfast", [header, "fast.kss"], work)
    check(status == 0, "imp_landsatfast: status %d: %s %s" % (status, out, err))
    check(np.array_equal(dataset(os.path.join(work, "fast"), np.uint8, LINES, CELLS, 4),
                         gdal_cube), "the import equals GDAL's bands")
    text = header_text(os.path.join(work, "fast.kss"))
    check(header_value(text, "Projection") == "NUTM33" and header_value(text, "Datum") == "WGS84",
          "space: %s" % text)
    check((float(header_value(text, "Eastings")), float(header_value(text, "Northings"))) ==
          (gt[0], gt[3]), "corner against GDAL's origin %s: %s" % (gt, text))

    status, out, err = run("imp_landsatfast", ["-t", disk, "toc.kss"], work)
    check(status == 0 and "Acquisition date    : Sat Aug 15 12:00:00 GMT 1998" in out and
          no_outputs(work, "toc"), "table of contents: status %d: %s %s" % (status, out, err))

    # Bands 2 and 4, lines 11 to 20, cells 5 to 54, from upper-case names.
    upper = os.path.join(work, "upper")
    product(upper, cube, upper=True)
    status, out, err = run("imp_landsatfast", ["-b", "2,4", "-l", "11-20", "-c", "5-54", upper,
                                               "win.kss"], work)
    check(status == 0, "window: status %d: %s %s" % (status, out, err))
    check(np.array_equal(dataset(os.path.join(work, "win"), np.uint8, 10, 50, 2),
                         cube[[1, 3], 10:20, 4:54]), "window of bands 2 and 4")

    # A product on a tape image: the header file, then a file a band of blocked records.
    records = list(header_records()) + [None]
    for b in range(4):
        records += [cube[b, l:l + BLOCKING].tobytes() for l in range(0, LINES, BLOCKING)]
        records.append(None)
    env = tape_installation(work, {"/dev/nst0": records + [None]})
    status, out, err = run("imp_landsatfast", ["/dev/nst0", "tape.kss"], work, env=env)
    check(status == 0, "tape: status %d: %s %s" % (status, out, err))
    check(np.array_equal(dataset(os.path.join(work, "tape"), np.uint8, LINES, CELLS, 4), cube),
          "the tape import equals the product")

    # Behind a leading file: -f 1 spaces over it, and the next open goes on from there.
    behind = os.path.join(work, "behind")
    os.makedirs(behind)
    env = tape_installation(behind, {"/dev/nst0": [b"LEADING FILE", None] + records + [None]})
    status, out, err = run("imp_landsatfast", ["-f", "1", "/dev/nst0", "f1.kss"], behind, env=env)
    check(status == 0 and np.array_equal(
        dataset(os.path.join(behind, "f1"), np.uint8, LINES, CELLS, 4), cube),
        "-f 1: status %d: %s %s" % (status, out, err))

    # Over two volumes: the first holds bands 1 and 2 of the four its header lists; the second
    # reel replaces the image before the question is answered.
    def volume(bands, header_bands):
        v = list(header_records(bands=header_bands)) + [None]
        for b in bands:
            v += [cube[b - 1, l:l + BLOCKING].tobytes() for l in range(0, LINES, BLOCKING)]
            v.append(None)
        return v + [None]

    reels = os.path.join(work, "reels")
    os.makedirs(reels)
    env = tape_installation(reels, {"/dev/nst0": volume([1, 2], "1234")})
    image = os.path.join(reels, "nst0.ktape")
    status, out, err = converse(
        "imp_landsatfast", ["/dev/nst0", "two.kss"], reels,
        [("Please make the I/O device on-line with the new volume.", "Y\n",
          lambda: write_tape_image(image, volume([3, 4], "34")))], env=env)
    check("Please make the I/O device on-line with the new volume." in out and status == 0 and
          np.array_equal(dataset(os.path.join(reels, "two"), np.uint8, LINES, CELLS, 4), cube),
          "two volumes: status %d: %s %s" % (status, out, err))

    # Refused without an output: a header of no revision, a band file cut short, a month 13.
    def no_revision(directory):
        with open(os.path.join(directory, "header.dat"), "r+b") as f:
            f.seek(1520)
            f.write(b" " * 16)

    for name, change in [("norev", no_revision),
                         ("cut", lambda d: os.truncate(os.path.join(d, "band3.dat"), 1000))]:
        directory = os.path.join(work, name)
        product(directory, cube)
        change(directory)
        status, out, err = run("imp_landsatfast", [directory, name + "_out.kss"], work)
        check(status == 1 and no_outputs(work, name + "_out"),
              "%s: status %d: %s %s" % (name, status, out, err))
    month = os.path.join(work, "month")
    product(month, cube, date="19981315")
    status, out, err = run("imp_landsatfast", ["-t", month, "m.kss"], work)
    check(status == 0 and "Acquisition date    : Unknown" in out, "month 13: %s %s" % (out, err))
    finish()


main()
