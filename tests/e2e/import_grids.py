"""The grid importers: Surfer, Zycor and XYZ files that GDAL writes from the Olinda elevation
sample, and a grid exchange file that GDAL reads, import to GDAL's values, nulls and corner;
Geosoft and Helava grids written here import to numpy's expectation; malformed files of every
reader end with 1 and leave nothing."""
import os

import numpy as np
from osgeo import gdal

from import_support import (check, finish, header_text, header_value, no_outputs, random_bytes,
                            read, refuses_malformed, run, sample, tape_installation, tool,
                            workdir)

LINES, CELLS = 30, 40
# Cells of the window made null before GDAL writes each format.
HOLES = [(0, 5), (7, 0), (12, 13), (29, 39)]
TEXT = ("imp_zycor", "imp_xyzgrid", "imp_helava", "imp_gxf", "imp_geoquest", "imp_usgsdem")


def dataset_values(work, stem, dtype="<f4"):
    """Our dataset: its cells (lines, cells), and its header text."""
    text = header_text(os.path.join(work, stem + ".kss"))
    lines = int(header_value(text, "NrOfLines") or 0)
    cells = int(header_value(text, "NrOfCellsPerLine") or 0)
    if not os.path.exists(os.path.join(work, stem)):
        return None, text
    data = np.fromfile(os.path.join(work, stem), dtype=dtype)
    if data.size != lines * cells:
        return None, text
    return data.reshape(lines, cells), text


def degrees(dms):
    """Degrees from a header's "d:m:s" text."""
    if dms is None:
        return None
    parts = [abs(float(p)) for p in dms.split(":")]
    value = parts[0] + parts[1] / 60 + parts[2] / 3600
    return -value if dms.strip().startswith("-") else value


def corner(text):
    """The top-left corner and the cell sizes that a header's registration gives."""
    def number(key, default=None):
        value = header_value(text, key)
        return float(value) if value is not None else default
    dx, dy = number("Xdimension"), number("Ydimension")
    x = number("Eastings", degrees(header_value(text, "Longitude")) or 0.0)
    y = number("Northings", degrees(header_value(text, "Latitude")) or 0.0)
    return (x - number("RegistrationCellX", 0.0) * dx, y + number("RegistrationCellY", 0.0) * dy,
            dx, dy)


def judge_by_gdal(work, program, source, stem, exact, args=(), config=None, dtype="<f4"):
    """Imports source and compares with GDAL's reading of the same file: values (exact or to
    1e-5), nulls where GDAL has no-data, the corner within 1e-6 of a cell, the cell sizes."""
    status, out, err = run(program, list(args) + [source, stem + ".kss"], work)
    if not check(status == 0, "%s %s: status %d: %s %s" % (program, source, status, out, err)):
        return None
    ours, text = dataset_values(work, stem, dtype)
    for key, value in (config or {}).items():
        gdal.SetConfigOption(key, value)
    ds = gdal.Open(os.path.join(work, source))
    band = ds.GetRasterBand(1)
    ref = band.ReadAsArray().astype(dtype)
    nodata = band.GetNoDataValue()
    gt = ds.GetGeoTransform()
    ds = None
    for key in (config or {}):
        gdal.SetConfigOption(key, None)
    if not check(ours is not None and ours.shape == ref.shape,
                 "%s: size %s, GDAL %s" % (program, None if ours is None else ours.shape,
                                           ref.shape)):
        return None
    null = np.array(float(header_value(text, "NullCellValue"))).astype(dtype)
    holes = ref == np.array(nodata).astype(dtype) if nodata is not None else np.zeros(ref.shape, bool)
    check(np.all(ours[holes] == null), "%s: nulls where GDAL has no-data" % program)
    values = ~holes
    if exact:
        same = np.array_equal(ours[values], ref[values])
    else:
        same = np.allclose(ours[values], ref[values], rtol=1e-5, atol=0)
    check(same and not np.any(ours[values] == null),
          "%s: values equal GDAL's (largest difference %g)" %
          (program, np.max(np.abs(ours[values] - ref[values]))))
    x0, y0, dx, dy = corner(text)
    check(abs(dx - gt[1]) <= 1e-9 * abs(gt[1]) and abs(dy + gt[5]) <= 1e-9 * abs(gt[5]),
          "%s: cell sizes %r %r, GDAL %r %r" % (program, dx, dy, gt[1], -gt[5]))
    check(abs(x0 - gt[0]) <= 1e-6 * abs(gt[1]) and abs(y0 - gt[3]) <= 1e-6 * abs(gt[5]),
          "%s: top-left corner %r %r, GDAL %r %r" % (program, x0, y0, gt[0], gt[3]))
    return ours, text


def olinda_window(work, nodata):
    """A 40 x 30 window of the elevation sample with HOLES set to nodata, as a GeoTIFF."""
    dem = sample("olinda_dem_utm25s.tif")
    path = os.path.join(work, "window_%s.tif" % str(nodata).replace("+", ""))
    src = gdal.Open(dem)
    data = src.ReadAsArray(0, 0, CELLS, LINES).astype(np.float32)
    for line, cell in HOLES:
        data[line, cell] = nodata
    gt = list(src.GetGeoTransform())
    out = gdal.GetDriverByName("GTiff").Create(path, CELLS, LINES, 1, gdal.GDT_Float32)
    out.SetGeoTransform(gt)
    out.SetProjection(src.GetProjection())
    out.GetRasterBand(1).WriteArray(data)
    out.GetRasterBand(1).SetNoDataValue(nodata)
    out = None
    return path, data


def gdal_written(work):
    window, _ = olinda_window(work, -9999.0)
    tool("gdal_translate", "-q", "-of", "GSBG", window, os.path.join(work, "s.grd"))
    judge_by_gdal(work, "imp_surfer", "s.grd", "surfer", exact=True)

    window_zmap, _ = olinda_window(work, -99999.0)
    tool("gdal_translate", "--config", "ZMAP_PIXEL_IS_POINT", "YES", "-q", "-of", "ZMap",
         window_zmap, os.path.join(work, "z.dat"))
    judge_by_gdal(work, "imp_zycor", "z.dat", "zycor", exact=False,
                  config={"ZMAP_PIXEL_IS_POINT": "YES"})
    status, out, _ = run("imp_zycor", ["-t", "z.dat", "ztoc.kss"], work)
    check(status == 0 and "# of lines  : 30\n" in out and "# of cells  : 40\n" in out and
          "Format group name : GRID FILE\n" in out and no_outputs(work, "ztoc"),
          "imp_zycor -t: %s" % out)

    tool("gdal_translate", "-q", "-of", "XYZ", window, os.path.join(work, "g.xyz"))
    got = judge_by_gdal(work, "imp_xyzgrid", "g.xyz", "xyz", exact=False)
    if got:
        check(header_value(got[1], "Projection") == "LOCAL" and
              header_value(got[1], "Datum") == "USINT24", "imp_xyzgrid: LOCAL / USINT24")
    # Triples left out keep the null value (zero without one).
    with open(os.path.join(work, "g.xyz")) as f:
        rows = f.readlines()
    gone = {5 * CELLS + 7, 17 * CELLS + 20}
    with open(os.path.join(work, "gaps.xyz"), "w") as f:
        f.write("Header text is skipped\n")
        f.writelines(r for i, r in enumerate(rows) if i not in gone)
    status, _, err = run("imp_xyzgrid", ["gaps.xyz", "gaps.kss"], work)
    ours, _ = dataset_values(work, "gaps")
    check(status == 0 and ours is not None and ours[5, 7] == 0 and ours[17, 20] == 0 and
          got is not None and ours[6, 7] == got[0][6, 7], "imp_xyzgrid: gaps stay zero: %s" % err)


def elevations_by_gdal(work, posts, transform, srs, driver, name, program, place, stem=None):
    """Signed 16-bit posts (voids -32767) written by GDAL's driver, imported and judged by
    GDAL's reading; the header must name the (projection, datum) of place."""
    mem = gdal.GetDriverByName("MEM").Create("", posts.shape[1], posts.shape[0], 1,
                                             gdal.GDT_Int16)
    mem.SetGeoTransform(transform)
    mem.SetProjection(srs)
    mem.GetRasterBand(1).WriteArray(posts)
    mem.GetRasterBand(1).SetNoDataValue(-32767)
    gdal.Translate(os.path.join(work, name), mem, format=driver)
    mem = None
    got = judge_by_gdal(work, program, name, stem or program[4:], exact=True, dtype="<i2")
    if got:
        check((header_value(got[1], "Projection"), header_value(got[1], "Datum")) == place,
              "%s: projection and datum %s" % (program, place))
    return got


def dted(work):
    """A level-0 tile of one degree (121 x 121 posts) of the elevation sample, with voids and
    elevations below sea level (stored as signed magnitudes)."""
    src = gdal.Open(sample("olinda_dem_utm25s.tif")).ReadAsArray().astype(np.float32)
    posts = np.pad(src, ((0, 10), (0, 10)), mode="edge").astype(np.int16)
    posts[40:44, 50:60] = -32767
    posts[0, :20] = -np.arange(20)
    got = elevations_by_gdal(work, posts, [-35 - 1 / 240, 1 / 120, 0, -7 + 1 / 240, 0, -1 / 120],
                             "EPSG:4326", "DTED", "t.dt0", "imp_dted", ("GEODETIC", "WGS84"))
    # The same cell from a tape: a volume label and three files before the header labels, the
    # identification and accuracy records and the profiles in the file after them.
    cell = read(os.path.join(work, "t.dt0"))
    profiles = [cell[3428 + k * 254:3428 + (k + 1) * 254] for k in range(121)]
    env = tape_installation(work, {"DtedTape": [b"VOL1".ljust(80), None, None, None,
                                                b"HDR1".ljust(80), cell[:80], None,
                                                cell[80:728], cell[728:3428]] + profiles +
                                               [None]})
    status, out, err = run("imp_dted", ["DtedTape", "tape.kss"], work, env=env)
    ours, _ = dataset_values(work, "tape", "<i2")
    text = header_text(os.path.join(work, "tape.kss"))
    keys = ("CellType", "NullCellValue", "Xdimension", "Ydimension", "Latitude", "Longitude",
            "RegistrationCellX", "RegistrationCellY", "Projection", "Datum")
    check(status == 0 and got is not None and ours is not None and np.array_equal(ours, got[0]) and
          all(header_value(text, k) == header_value(got[1], k) for k in keys),
          "imp_dted reads a tape as its disk file: %s %s" % (out, err))
    status, out, _ = run("imp_dted", ["-t", "t.dt0", "dtoc.kss"], work)
    check(status == 0 and "# of lines in image     : 121\n" in out and no_outputs(work, "dtoc"),
          "imp_dted -t: %s" % out)


def usgsdem(work):
    """A NAD27 / UTM 10N DEM with posts on 30 m multiples and voids (the south-west post, the
    first elevation of the file, among them), as GDAL writes it, and the same profiles with a
    line feed after every record and short reals and elevations, which only a reading of
    blank-separated fields gets right. The datum is the one the A record names."""
    src = gdal.Open(sample("olinda_dem_utm25s.tif")).ReadAsArray()
    posts = src[:LINES, :CELLS].astype(np.int16)
    posts[3, 4] = posts[LINES - 1, 0] = posts[17, 21] = -32767
    posts[10, 10] = -5
    got = elevations_by_gdal(work, posts, [500010 - 15, 30, 0, 4500000 + 15, 0, -30],
                             "EPSG:26710", "USGSDEM", "u.dem", "imp_usgsdem", ("NUTM10", "NAD27"))
    # A zone of one digit, named as the installation names it.
    elevations_by_gdal(work, posts, [500010 - 15, 30, 0, 6500010 + 15, 0, -30], "EPSG:26705",
                       "USGSDEM", "z5.dem", "imp_usgsdem", ("NUTM5", "NAD27"), stem="usgsdem_z5")
    # Geographic posts 3 arc-seconds apart: cells of 1/1200 degree, registered in degrees.
    step = 1 / 1200
    elevations_by_gdal(work, posts, [-120 - step / 2, step, 0, 45 + step / 2, 0, -step],
                       "EPSG:4267", "USGSDEM", "geo.dem", "imp_usgsdem", ("GEODETIC", "NAD27"),
                       stem="usgsdem_geo")
    # NAD83 (datum code 4) in a southern zone, which has no EPSG code: through this import and
    # through the GDAL translator alike.
    elevations_by_gdal(work, posts, [300000 - 15, 30, 0, 9099990 + 15, 0, -30],
                       "+proj=utm +zone=25 +south +datum=NAD83", "USGSDEM", "n83.dem",
                       "imp_usgsdem", ("SUTM25", "NAD83"), stem="usgsdem_83")
    got83 = judge_by_gdal(work, "imp_translator", "n83.dem", "translated_83", exact=True,
                          dtype="<i2")
    check(got83 is not None and header_value(got83[1], "Datum") == "NAD83",
          "imp_translator of a NAD83 DEM: datum %s" % (got83 and header_value(got83[1], "Datum")))
    whole = read(os.path.join(work, "u.dem")).decode("ascii")
    with open(os.path.join(work, "lf.dem"), "w") as f:
        f.write(whole[:1024] + "\n")
        for k in range(1024, len(whole), 1024):
            record = whole[k:k + 1024]
            words = record[:144].split()
            elevations = [record[144 + 6 * i:150 + 6 * i].strip() for i in range(int(words[2]))]
            reals = ["%.10gD+00" % float(w.replace("D", "E")) for w in words[4:]]
            f.write("".join("%6s" % w for w in words[:4]) + " " + " ".join(reals + elevations) +
                    "\n")
    status, out, err = run("imp_usgsdem", ["lf.dem", "lf.kss"], work)
    ours, _ = dataset_values(work, "lf", "<i2")
    check(status == 0 and "trying data reads again" in out + err and got is not None and
          ours is not None and np.array_equal(ours, got[0]),
          "imp_usgsdem: a file with line feeds is read again and imports: %s %s" % (out, err))
    # Posts spaced by no positive distance down the profiles: here a region one post high,
    # south of the profiles, whose spacing down the profiles is -30.
    flipped = bytearray(whole.encode("ascii"))
    for corner in (1, 3, 5, 7):
        flipped[546 + 24 * corner:570 + 24 * corner] = b"%24s" % b"4.000020000000000D+06"
    refuses_malformed(work, "imp_usgsdem", [
        ("spacing_%s" % what, bytes(flipped[:828] + spacing + flipped[840:]))
        for what, spacing in (("negative", b"-3.00000D+01"), ("zero", b"0.000000D+00"))])


def usgsdem_olinda(work):
    """GDAL's USGS DEM of the whole elevation sample: posts 89.994 m apart, not on multiples of
    the spacing, in a southern zone. The import equals the source in size and values, its first
    cell lies where GDAL places the source's, and the zone is the south's, without warnings."""
    source = sample("olinda_dem_utm25s.tif")
    tool("gdal_translate", "-q", "-of", "USGSDEM", source, os.path.join(work, "olinda.dem"))
    status, out, err = run("imp_usgsdem", ["olinda.dem", "olinda.kss"], work)
    ours, text = dataset_values(work, "olinda", "<i2")
    ds = gdal.Open(source)
    ref = ds.ReadAsArray()
    gt = ds.GetGeoTransform()
    ds = None
    if not check(status == 0 and ours is not None and ours.shape == ref.shape,
                 "imp_usgsdem olinda: status %d, size %s, source %s: %s %s" % (
                     status, None if ours is None else ours.shape, ref.shape, out, err)):
        return
    check(np.array_equal(ours, ref.astype(np.int16)),
          "imp_usgsdem olinda: %d cells differ from the source" % np.sum(ours != ref))
    x0, y0, dx, dy = corner(text)
    check(abs(x0 - gt[0]) < 1 and abs(y0 - gt[3]) < 1 and abs(dx - gt[1]) < 1e-3 and
          abs(dy + gt[5]) < 1e-3,
          "imp_usgsdem olinda: corner %r %r cell %r %r, GDAL %r" % (x0, y0, dx, dy, gt))
    check(header_value(text, "Projection") == "SUTM25",
          "imp_usgsdem olinda: projection %s" % header_value(text, "Projection"))
    check("arning" not in out + err and "out of data range" not in out + err,
          "imp_usgsdem olinda: warnings %s %s" % (out, err))


def geoquest(work):
    """A GeoQuest dump written here: lines from the south, values split across text lines."""
    rng = np.random.default_rng(9)
    values = np.round(rng.uniform(-50, 950, (LINES, CELLS)), 2).astype(np.float32)
    values[4, 6] = np.float32(-1e30)
    flat = values.ravel()
    with open(os.path.join(work, "q.txt"), "w") as f:
        f.write("GRID 0 0 %d %d\n1000.5 4600.5 2000.25 3500.25\nA test dump\n" % (CELLS, LINES))
        for k in range(0, flat.size, 17):
            f.write(" ".join("%.2f" % v if v > -1e29 else "-1.0E30" for v in flat[k:k + 17]) +
                    "\n")
    status, out, err = run("imp_geoquest", ["q.txt", "q.kss"], work)
    ours, text = dataset_values(work, "q")
    check(status == 0 and ours is not None and np.array_equal(ours, values[::-1]),
          "imp_geoquest: numpy's values, the file's first line last: %s %s" % (out, err))
    check(header_value(text, "NullCellValue") == "-1.0000000150474662E+30" and
          float(header_value(text, "Xdimension")) == np.float32(3600 / np.float32(40)) and
          float(header_value(text, "Eastings")) == 1000.5 and
          float(header_value(text, "Northings")) == 2000.25,
          "imp_geoquest: header %s" % text)


def gxf(work):
    """Grid exchange files of each sense that GDAL's driver reads (the first value in each corner
    of the grid, rows running either way) with a fractional origin and dummies, written here;
    each imports to GDAL's values and corner. The file of sense 1 is the one the malformed cases
    cut."""
    rng = np.random.default_rng(7)
    stored = np.round(rng.uniform(-500, 1500, (LINES, CELLS)), 3)  # in the file's order
    stored[3, 4] = stored[20, 0] = -1.0e32
    for sense in (1, 3, -2, -4):
        name = "g.gxf" if sense == 1 else "g%d.gxf" % sense
        with open(os.path.join(work, name), "w") as f:
            f.write("#TITLE\nA test grid\n#POINTS\n%d\n#ROWS\n%d\n#PTSEPARATION\n25.5\n"
                    "#RWSEPARATION\n30.25\n#XORIGIN\n1000.125\n#YORIGIN\n-2000.75\n#SENSE\n%d\n"
                    "#DUMMY\n-1.0E32\n#GRID\n" % (CELLS, LINES, sense))
            for row in stored:
                for k in range(0, CELLS, 7):
                    f.write(" ".join("%.3f" % v if v > -1e31 else "-1.0E32"
                                     for v in row[k:k + 7]) + "\n")
        judge_by_gdal(work, "imp_gxf", name, name[:-4], exact=False)


def geosoft_file(path, values, kind, order, byteorder, multiplier=1.0, base=0.0):
    """A Geosoft grid of values (lines from the top) stored as kind with storage order 1 (rows
    from the bottom) or -1 (columns from the left, each from the bottom)."""
    lines, cells = values.shape
    vectors = values[::-1] if order == 1 else values[::-1].T
    size = np.dtype(kind).itemsize
    sign = 2 if np.dtype(kind).kind == "f" else (1 if np.dtype(kind).kind == "i" else 0)
    e = byteorder
    head = bytearray(512)
    head[0:20] = np.array([size, sign, vectors.shape[1], vectors.shape[0], order],
                          dtype=e + "i4").tobytes()
    dist_cell, dist_line = (10.0, 20.0) if order == 1 else (20.0, 10.0)
    head[20:76] = np.array([dist_cell, dist_line, 5000.0, 7000.0, 0.0, base, multiplier],
                           dtype=e + "f8").tobytes()
    with open(path, "wb") as f:
        f.write(bytes(head))
        f.write(vectors.astype(np.dtype(kind).newbyteorder(e)).tobytes())


def geosoft(work):
    rng = np.random.default_rng(3)
    stored = rng.integers(-3000, 3000, (7, 9)).astype(np.int16)
    stored[2, 3] = -32767  # the signed 16-bit dummy
    null = np.frombuffer(bytes.fromhex("aec59df4"), dtype="<f4")[0]
    expect = ((stored.astype(np.float32) / np.float32(10)).astype(np.float32) +
              np.float32(100)).astype(np.float32)
    expect[2, 3] = null
    floats = rng.uniform(-1, 1, (7, 9)).astype(np.float32)
    floats[0, 0] = null
    for order in (1, -1):
        for e in ("<", ">"):
            stem = "geo%d%s" % (order, "l" if e == "<" else "b")
            cases = ((stem + "i", stored, "i2", 10.0, 100.0, expect),
                     (stem + "f", floats, "f4", 1.0, 0.0, floats))
            for name, values, kind, mult, base, want in cases:
                geosoft_file(os.path.join(work, name + ".grd"), values, kind, order, e, mult,
                             base)
                status, out, err = run("imp_geosoft", [name + ".grd", name + ".kss"], work)
                ours, text = dataset_values(work, name)
                check(status == 0 and ours is not None and np.array_equal(ours, want),
                      "imp_geosoft %s: numpy's values: %s %s" % (name, out, err))
                if ours is not None:
                    x0, y0, dx, dy = corner(text)
                    check((x0, y0, dx, dy) == (4995.0, 7000.0 + 6.5 * 20.0, 10.0, 20.0),
                          "imp_geosoft %s: corner %r" % (name, (x0, y0, dx, dy)))


def helava(work):
    rng = np.random.default_rng(5)
    z = np.round(rng.uniform(0, 900, (30, 40)), 2)
    with open(os.path.join(work, "h.txt"), "w") as f:
        f.write("Helava DEM\ngrid X = 25\ngrid Y = 25\norigin X = 1000\norigin Y = 2000\n"
                "For an array of 40 x 30\n")
        for line in range(30):
            for cell in range(40):
                # The southern line holds the origin.
                f.write("%.3f %.3f %.2f\n" % (1000 + 25 * cell, 2000 + 25 * (29 - line),
                                              z[line, cell]))
    status, out, err = run("imp_helava", ["h.txt", "h.kss"], work)
    ours, text = dataset_values(work, "h")
    check(status == 0 and ours is not None and np.array_equal(ours, z.astype(np.float32)),
          "imp_helava: numpy's values: %s %s" % (out, err))
    if ours is not None:
        check(corner(text) == (1000 - 12.5, 2000 + 29 * 25 + 12.5, 25.0, 25.0),
              "imp_helava: corner %r" % (corner(text),))


def malformed(work):
    """Truncated copies, random bytes and headers claiming more than 2^31 cells."""
    huge_surfer = b"DSBB" + np.array([65535, 65535], "<u2").tobytes() + \
        np.array([0, 1, 0, 1, 0, 1], "<f8").tobytes()
    huge_geosoft = bytearray(512)
    huge_geosoft[0:20] = np.array([4, 2, 70000, 70000, 1], "<i4").tobytes()
    huge_geosoft[20:76] = np.array([1, 1, 0, 0, 0, 0, 1], "<f8").tobytes()
    huge_zycor = b"@G, GRID, 4\n 20, 1E+30, , 7, 1\n 70000, 70000, 0, 1, 0, 1\n0,0,0\n@\n1 2 3 4\n"
    huge_gxf = b"#POINTS\n70000\n#ROWS\n70000\n#GRID\n1 2 3\n"
    huge_xyz = b"0 0 1\n1 1 1\n999999 9999 1\n1000000 10000 1\n"
    huge_dted = bytearray(read(os.path.join(work, "t.dt0"))[:3428])
    huge_dted[361:369] = b"99999999"
    huge_geoquest = b"GRID 0 0 70000 70000\n0 1 0 1\nhuge\n1 2 3\n"
    huge_dem = bytearray(read(os.path.join(work, "u.dem"))[:1024])
    huge_dem[816:852] = b"1.000000D-031.000000D-031.000000D+00"  # millimetre posts
    huge_helava = b"grid X = 1\ngrid Y = 1\norigin X = 1\norigin Y = 1\nFor array of 70000 x 70000\n1 1 1\n"
    cases = {
        "imp_surfer": ("s.grd", huge_surfer),
        "imp_zycor": ("z.dat", huge_zycor),
        "imp_xyzgrid": ("g.xyz", huge_xyz),
        "imp_helava": ("h.txt", huge_helava),
        "imp_gxf": ("g.gxf", huge_gxf),
        "imp_geosoft": ("geo1li.grd", bytes(huge_geosoft)),
        "imp_dted": ("t.dt0", bytes(huge_dted)),
        "imp_usgsdem": ("u.dem", bytes(huge_dem)),
        "imp_geoquest": ("q.txt", huge_geoquest),
    }
    for program, (good, huge) in cases.items():
        whole = read(os.path.join(work, good))
        if not check(whole is not None, "%s: no good file %s" % (program, good)):
            continue
        # Text files are cut inside a line, after a few characters of it.
        cut = len(whole) * 2 // 3
        if program in TEXT:
            cut = whole.rfind(b"\n", 0, cut) + 6
        refuses_malformed(work, program, [("truncated", whole[:cut]), ("random", random_bytes()),
                                          ("huge", huge)])


def main():
    work = workdir()
    gdal_written(work)
    gxf(work)
    dted(work)
    usgsdem(work)
    usgsdem_olinda(work)
    geoquest(work)
    geosoft(work)
    helava(work)
    malformed(work)
    finish()


main()
