"""exp_pnm (datasets and an algorithm), exp_xyz (and its null and radians roles), exp_ascii,
exp_geosoft and exp_arcbil against GDAL and netpbm: the pictures and grids they write read back
with the dataset's cells and places."""
import math
import os

import numpy as np
from osgeo import gdal

from export_support import (check, checksums, close_transforms, finish, geotransform,
                            make_dataset, run, tool, workdir)
from hardcopy_support import HEIGHT, WIDTH, write_algorithm, write_dataset
from import_support import converse


def export(work, program, args, stdin=None):
    status, out, err = run(program, args, work, stdin=stdin)
    check(status == 0, "%s %s: status %d: %s %s" % (program, args, status, out, err))
    return status == 0


def pnm(work, rng):
    data = rng.integers(0, 256, (3, 14, 11), dtype=np.uint8)
    kss, twin = make_dataset(work, "pic", data)
    # One band: a graymap of maxval 255 with GDAL's pixels of that band.
    out = os.path.join(work, "band2.pgm")
    if export(work, "exp_pnm", ["-b", "2", kss, out]):
        described = tool("pamfile", out)
        check("PGM raw, 11 by 14  maxval 255" in described, "exp_pnm -b 2: %s" % described)
        theirs = os.path.join(work, "band2_gdal.pgm")
        tool("gdal_translate", "-q", "-of", "PNM", "-b", 2, twin, theirs)
        with open(out, "rb") as a, open(theirs, "rb") as b:
            check(a.read()[-11 * 14:] == b.read()[-11 * 14:], "exp_pnm -b 2: pixels differ")
    # Two bands: red and green from them, blue 0.
    out = os.path.join(work, "two.ppm")
    if export(work, "exp_pnm", ["-b", "1,3", kss, out]):
        got = gdal.Open(out).ReadAsArray()
        check(np.array_equal(got[0], data[0]) and np.array_equal(got[1], data[2]) and
              not got[2].any(), "exp_pnm -b 1,3: planes differ")
    # Unsigned 16-bit cells as 16-bit samples.
    wide = rng.integers(0, 65535, (1, 5, 6), dtype=np.uint16)
    kss16, _ = make_dataset(work, "u16", wide)
    out = os.path.join(work, "u16.pgm")
    if export(work, "exp_pnm", [kss16, out]):
        check("maxval 65535" in tool("pamfile", out) and
              np.array_equal(gdal.Open(out).ReadAsArray(), wide[0]), "exp_pnm U16: %s" %
              tool("pamfile", out))
    # Reals are refused before any file exists.
    reals, _ = make_dataset(work, "reals", rng.normal(0, 1, (1, 4, 4)).astype(np.float32))
    out = os.path.join(work, "reals.pgm")
    status, _, err = run("exp_pnm", [reals, out], work)
    check(status == 1 and "Cell size is too large. Try printing to a hardcopy filter" in err and
          not os.path.exists(out), "exp_pnm IEEE4: status %d %r" % (status, err))
    # An algorithm rendered at the size answered.
    alg = os.path.join(os.environ["KESTRUM"], "examples", "rgb_composite.alg")
    out = os.path.join(work, "alg.ppm")
    status, said, err = converse("exp_pnm", ["-x", alg, out], work,
                                 [("IMAGE WIDTH", "200\n"), ("IMAGE HEIGHT", "150\n")])
    check(status == 0 and "PPM raw, 200 by 150  maxval 255" in tool("pamfile", out) and
          gdal.Open(out).ReadAsArray().any(),
          "exp_pnm on an algorithm: status %d %s %s" % (status, said, err))
    # An algorithm that shows a three-band dataset as its red, green and blue, rendered at the
    # dataset's own size: the dataset's cells.
    bands = rng.integers(20, 220, (3, HEIGHT, WIDTH), dtype=np.uint8)
    write_dataset(work, bands)
    write_algorithm(work, "pic.alg")
    out = os.path.join(work, "pic.ppm")
    status, said, err = converse("exp_pnm", ["-x", os.path.join(work, "pic.alg"), out], work,
                                 [("IMAGE WIDTH", "%d\n" % WIDTH),
                                  ("IMAGE HEIGHT", "%d\n" % HEIGHT)])
    check(status == 0 and np.array_equal(gdal.Open(out).ReadAsArray(), bands),
          "exp_pnm on the dataset's algorithm: status %d %s %s" % (status, said, err))


def xyz(work, rng):
    data = rng.integers(0, 1000, (1, 9, 7)).astype(np.int16)
    kss, twin = make_dataset(work, "grid", data)
    out = os.path.join(work, "grid.xyz")
    if export(work, "exp_xyz", [kss, out]):
        check(checksums(out) == checksums(twin), "exp_xyz: checksums %s, twin %s" %
              (checksums(out), checksums(twin)))
        check(close_transforms(geotransform(out), geotransform(twin)),
              "exp_xyz: geotransform %s, twin %s" % (geotransform(out), geotransform(twin)))
    # Null cells: left out, or written with the value answered.
    nulls = data.copy()
    nulls[0, 2, 3] = nulls[0, 5, 0] = -1
    kss, _ = make_dataset(work, "nulls", nulls, null=-1)
    out = os.path.join(work, "nulls.xyz")
    if export(work, "exp_xyz", [kss, out]):
        with open(out) as f:
            check(len(f.readlines()) == nulls.size - 2, "exp_xyz: null cells written")
    os.symlink(os.path.join(os.environ["KESTRUM_BIN"], "exp_xyznulls"),
               os.path.join(work, "exp_xyznulls"))
    out = os.path.join(work, "nulls9999.xyz")
    status, said, err = converse(os.path.join(work, "exp_xyznulls"), ["-x", kss, out], work,
                                 [("GETVAL:", "-9999\n")])
    with open(out) as f:
        values = [line.split()[2] for line in f]
    check(status == 0 and len(values) == nulls.size and values.count("-9999") == 2,
          "exp_xyznulls: status %d, %d lines, %d of -9999" % (status, len(values),
                                                               values.count("-9999")))
    # Latitude and longitude in degrees, and in radians under the radians role.
    ll = rng.integers(0, 100, (1, 3, 4), dtype=np.uint8)
    kss, twin = make_dataset(work, "ll", ll, "ll")
    degrees, radians = os.path.join(work, "ll.xyz"), os.path.join(work, "ll_rad.xyz")
    if export(work, "exp_xyz", [kss, degrees]) and export(work, "exp_xyzrad", [kss, radians]):
        with open(degrees) as a, open(radians) as b:
            pairs = list(zip(a, b))
        ok = len(pairs) == ll.size
        for d, r in pairs:
            d, r = [float(v) for v in d.split()], [float(v) for v in r.split()]
            ok = ok and all(abs(d[k] * math.pi / 180 - r[k]) < 1e-8 for k in (0, 1))
        check(ok, "exp_xyzrad: not exp_xyz's degrees x pi/180")
        check(close_transforms(geotransform(degrees), geotransform(twin), 1e-7),
              "exp_xyz LL: geotransform %s, twin %s" % (geotransform(degrees),
                                                        geotransform(twin)))


def ascii_values(work):
    kss, _ = make_dataset(work, "five", np.arange(25, dtype=np.uint8).reshape(1, 5, 5))
    out = os.path.join(work, "five.txt")
    if export(work, "exp_ascii", [kss, out]):
        with open(out) as f:
            text = f.read()
        lines = text.split("\n")
        check([len(line.split()) for line in lines] == [10, 10, 5, 0] and
              text.endswith(" 24\n") and lines[0] == " " + " ".join(map(str, range(10))),
              "exp_ascii: %r" % text)


def geosoft(work, rng):
    data = rng.integers(-500, 500, (1, 13, 23)).astype(np.int16)
    # GDAL's GXF reader takes any value whose text begins the dummy's (-3, -32, -327) for the
    # dummy itself.
    data[np.isin(data, [-3, -32, -327])] = 1
    data[0, 4, 7] = -9
    kss, twin = make_dataset(work, "gxf", data, null=-9, description="")
    out = os.path.join(work, "gxf.gxf")
    if export(work, "exp_geosoft", [kss, out]):
        got = gdal.Open(out).ReadAsArray()
        expected = data[0].astype(np.int32)
        expected[data[0] == -9] = -32767
        check(np.array_equal(got, expected), "exp_geosoft: cells differ from the dataset's")
        check(close_transforms(geotransform(out), geotransform(twin)),
              "exp_geosoft: geotransform %s, twin %s" % (geotransform(out), geotransform(twin)))
        with open(out) as f:
            text = f.read()
        check(text.startswith("#TITLE\nKestrum GeoSoft Export\n#POINTS\n23\n#ROWS\n13\n"),
              "exp_geosoft header: %r" % text[:80])
        grid = text.split("#GRID\n")[1].split("\n")
        check([len(line) for line in grid[:3]] == [80, 80, 24],
              "exp_geosoft rows: %s" % [len(line) for line in grid[:3]])


def arcbil(work, rng):
    for stem, space in (("bil_utm", "utm"), ("bil_ll", "ll")):
        data = rng.integers(0, 256, (3, 8, 6), dtype=np.uint8)
        kss, twin = make_dataset(work, stem, data, space)
        hdr, bil = os.path.join(work, stem + ".hdr"), os.path.join(work, stem + ".bil")
        if not export(work, "exp_arcbil", [kss]):
            continue
        check(os.path.exists(bil) and not os.path.exists(os.path.join(work, stem)),
              "%s: the data file is not renamed" % stem)
        check(checksums(bil) == checksums(twin), "%s: checksums %s, twin %s" %
              (stem, checksums(bil), checksums(twin)))
        check(close_transforms(geotransform(bil), geotransform(twin), 1e-9),
              "%s: geotransform %s, twin %s" % (stem, geotransform(bil), geotransform(twin)))
        with open(hdr, "rb") as f:
            first = f.read()
        # Again: nothing to rename, the same header.
        listing = sorted(os.listdir(work))
        if export(work, "exp_arcbil", [kss]):
            with open(hdr, "rb") as f:
                check(f.read() == first and sorted(os.listdir(work)) == listing,
                      "%s: a second run changed the files" % stem)
        with open(kss) as f:
            check('%s.bil"' % stem in f.read(), "%s: the header does not name the .bil" % stem)
    # Most significant byte first behind a 7-byte header: "byteorder M" and "skipbytes 7" let GDAL
    # read the 16-bit cells where they are.
    data = rng.integers(0, 65535, (2, 5, 4)).astype(np.uint16)
    kss, twin = make_dataset(work, "bil_msb", data)
    with open(kss) as f:
        text = f.read()
    with open(kss, "w") as f:
        f.write(text.replace("LSBFirst", "MSBFirst\n\tHeaderOffset\t= 7"))
    with open(os.path.join(work, "bil_msb"), "wb") as f:
        f.write(b"0123456" + data.astype(">u2").transpose(1, 0, 2).tobytes())
    if export(work, "exp_arcbil", [kss]):
        bil = os.path.join(work, "bil_msb.bil")
        check(np.array_equal(gdal.Open(bil).ReadAsArray(), data) and
              close_transforms(geotransform(bil), geotransform(twin), 1e-9),
              "bil_msb: cells or place differ: %s" % (geotransform(bil),))

    # An algorithm is refused and no file is touched.
    alg = os.path.join(work, "composite.alg")
    with open(os.path.join(os.environ["KESTRUM"], "examples", "rgb_composite.alg")) as f:
        text = f.read()
    with open(alg, "w") as f:
        f.write(text)
    before = {n: os.stat(os.path.join(work, n)).st_mtime_ns for n in os.listdir(work)}
    status, _, err = run("exp_arcbil", [alg], work)
    after = {n: os.stat(os.path.join(work, n)).st_mtime_ns for n in os.listdir(work)}
    check(status == 1 and "it is an algorithm" in err and before == after,
          "exp_arcbil on an algorithm: status %d %r, files changed %s" % (status, err,
                                                                          before != after))


def main():
    work = workdir()
    rng = np.random.default_rng(8)
    pnm(work, rng)
    xyz(work, rng)
    ascii_values(work)
    geosoft(work, rng)
    arcbil(work, rng)
    finish()


if __name__ == "__main__":
    main()
