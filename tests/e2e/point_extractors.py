"""The point extractor plug-ins through extractor_probe: text columns against awk, DXF heights
against ogrinfo, raster cells against gdal2xyz, and the format tests and failures of each."""
import os
import re
import shutil
import struct
import subprocess
import tempfile

from checks import check, finish, installed_tool

PROBE = os.path.join(os.environ["KESTRUM_TEST_BIN"], "extractor_probe")


def probe(*args):
    r = subprocess.run([PROBE] + [str(a) for a in args], capture_output=True, text=True,
                       timeout=600)
    return r.returncode, r.stdout


def read(*args):
    """The probe's read: (fields, points) with the points as (x, y, z) tuples."""
    rc, out = probe("read", *args)
    check(rc == 0, "read %s: %s" % (" ".join(map(str, args)), out))
    fields, points = {}, []
    for line in out.splitlines():
        m = re.match(r"(\w+): (.*)$", line)
        if m:
            fields[m.group(1)] = m.group(2)
        else:
            points.append(tuple(float(v) for v in line.split()))
    check(len(points) == int(fields.get("points", -1)), "point count of %s" % (args,))
    return fields, points


def tool(*args):
    return installed_tool(*args, text=True)


def write(path, text, mode="w"):
    with open(path, mode) as f:
        f.write(text)


def text_columns(tmp):
    """Blanks, commas, tabs and runs of them; comments, a title and five- and six-column
    lines, with CR LF line ends on some."""
    path = os.path.join(tmp, "heights.txt")
    write(path, "# survey\nEasting Northing H1 H2 H3\n"
          "100.5 200.25 1 2 3\r\n"
          "101,,201\t\t4, 5 ,6\n"
          "102\t202 7 8 9 77\n"
          "# 999 999 999 999 999\n"
          "103 , 203,10,11,12m\n"
          "1e2\t2.5e2 13 14 -15.5\r\n", "w")
    awk = tool("awk", "-F", "[ ,\t\r]+",
               "!/^#/ && NR > 2 { printf \"%s %s %s\\n\", $1, $2, $5 }", path)
    expected = [tuple(float(re.match(r"[-+0-9.e]+", v).group(0)) for v in line.split())
                for line in awk.splitlines()]
    fields, points = read("file=" + path, "band=3")
    check(fields["extractor"] == "xyzpoints.so", "the text file is bound to xyzpoints")
    check(points == expected, "band 3 is awk's $5: %s against %s" % (points, expected))
    check(fields["description"] == "heights.txt, Band: 3", "description: " + fields["description"])
    # Windows with their y corners in either order.
    _, a = read("--window", 100, 200, 102.5, 250, "file=" + path, "band=3")
    _, b = read("--window", 100, 250, 102.5, 200, "file=" + path, "band=3")
    inside = [p for p in expected if 100 <= p[0] <= 102.5 and 200 <= p[1] <= 250]
    check(a == b == inside and len(inside) == 4, "window either way: %s %s" % (a, b))
    # A window whose x corners are given backwards holds nothing.
    _, c = read("--window", 102.5, 200, 100, 250, "file=" + path, "band=3")
    check(c == [], "x corners are taken as given")
    # A second read without reopening continues at the end of the text: no points.
    rc, out = probe("read", "--again", "file=" + path, "band=3")
    check(rc == 0 and "points: %d\n" % len(expected) in out and out.endswith("again: 0\n"),
          "a second read: " + out[-40:])
    # Column 4 exists on the six-column line only.
    _, four = read("file=" + path, "band=4")
    check(four == [(102.0, 202.0, 77.0)], "band 4: %s" % four)
    # The null height leaves points out.
    _, nulls = read("--null", 9, "file=" + path, "band=3")
    check(nulls == [p for p in expected if p[2] != 9], "null height 9")
    # Extents by coordinate type.
    for cstype, first_y in (("RAW", 200.25), ("Eastings/Northings", 250.0),
                            ("latitude/longitude", 250.0)):
        fields, _ = read("file=" + path, "cstype=" + cstype)
        corners = [float(v) for v in fields["extents"].split()]
        check(corners[0] == 100.0 and corners[2] == 103.0 and corners[1] == first_y,
              "extents with %s: %s" % (cstype, corners))
    fields, _ = read("file=" + path, "cstype=Latitude/Longitude", "datum=WGS84",
                     "projection=GEODETIC")
    check(fields["cspace"] == "WGS84|GEODETIC|3", "space from labels: " + fields["cspace"])
    # Words that strtod would take as infinities or NaN are not numbers.
    odd = os.path.join(tmp, "odd.txt")
    write(odd, "1 2 3\ninf 2 3\n1 nan 3\n1 2 infinity\n4 5 6\n")
    _, points = read("file=" + odd, "band=1")
    check(points == [(1.0, 2.0, 3.0), (4.0, 5.0, 6.0)], "inf and nan lines: %s" % points)
    for band in ("0", "x"):
        _, none = read("file=" + path, "band=" + band)
        check(none == [], "band %s reads nothing" % band)
    # The format test looks at the first 100 lines only.
    late = os.path.join(tmp, "late.txt")
    write(late, "# comment\n" * 100 + "1 2 3\n")
    rc, out = probe("check", "xyzpoints", "file=" + late)
    check("result: 175" in out and "is not in ascii xyz format" in out, "late data: " + out)
    rc, out = probe("check", "xyzpoints", "file=" + os.path.join(tmp, "absent.txt"))
    check("result: 1\n" in out, "missing file: " + out)
    rc, out = probe("check", "xyzpoints", "band=1")
    check("result: 12" in out and "Could not find label file=" in out, "no file label: " + out)


DXF_HEAD = "0\nSECTION\n2\nENTITIES\n"
DXF_TAIL = "0\nENDSEC\n0\nEOF\n"


def dxf_files(tmp):
    if shutil.which("ogr2ogr") is None:
        check(False, "ogr2ogr missing (scripts/install-deps installs it)")
        finish()
    src = os.path.join(tmp, "lines.geojson")
    write(src, """{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"Layer":"ROADS"},"geometry":{"type":"LineString",
 "coordinates":[[1,2,3],[4,5,6],[7,8,9.5]]}},
{"type":"Feature","properties":{"Layer":"CONTOURS"},"geometry":{"type":"LineString",
 "coordinates":[[10,20,100],[11,21,101],[12,22.5,102]]}},
{"type":"Feature","properties":{"Layer":"ROADS"},"geometry":{"type":"Point",
 "coordinates":[3,3,33]}}]}""")
    dxf = os.path.join(tmp, "lines.dxf")
    tool("ogr2ogr", "-f", "DXF", dxf, src)
    info = tool("ogrinfo", "-ro", "-al", dxf)

    def ogr_vertices(layer):
        out, current = [], None
        for line in info.splitlines():
            m = re.match(r"\s+Layer \(String\) = (\S+)", line)
            if m:
                current = m.group(1)
            m = re.match(r"\s+(LINESTRING|POINT) Z \((.*)\)", line)
            if m and (layer is None or current == layer):
                out += [tuple(float(v) for v in p.split()) for p in m.group(2).split(",")]
        return sorted(out)

    fields, roads = read("file=" + dxf, "layer=ROADS")
    check(fields["extractor"] == "dxfpoints.so", "the drawing is bound to dxfpoints")
    check(sorted(roads) == ogr_vertices("ROADS") and len(roads) == 4,
          "ROADS: %s against %s" % (roads, ogr_vertices("ROADS")))
    check(fields["description"] == "lines.dxf, Layer: ROADS", fields["description"])
    fields, every = read("file=" + dxf)
    check(sorted(every) == ogr_vertices(None) and len(every) == 7, "every vertex: %s" % every)
    check(fields["extents"] == "1 2 12 22.5", "extents from every layer: " + fields["extents"])
    fields, _ = read("file=" + dxf, "cstype=Eastings/Northings")
    check(fields["extents"] == "1 22.5 12 2", "EN extents: " + fields["extents"])

    flat = os.path.join(tmp, "flat.dxf")
    write(flat, DXF_HEAD + "0\nLINE\n8\nA\n10\n1\n20\n2\n11\n3\n21\n4\n" + DXF_TAIL)
    rc, out = probe("read", "file=" + flat)
    check(rc == 1 and "No height data found." in out, "a flat drawing: " + out)

    # Entity cases: (name, entities, layer or None, expected points).
    cases = [
        ("point and one without z", "0\nPOINT\n10\n1\n20\n2\n0\nPOINT\n10\n3\n20\n4\n30\n5\n",
         None, [(3, 4, 5)]),
        ("line both ends", "0\nLINE\n10\n1\n20\n2\n30\n5\n11\n3\n21\n4\n31\n7\n", None,
         [(1, 2, 5), (3, 4, 7)]),
        ("vertex flags", "0\nVERTEX\n10\n1\n20\n1\n70\n16\n30\n9\n"
         "0\nVERTEX\n10\n2\n20\n2\n70\n32\n30\n8\n", None, [(2, 2, 8)]),
        ("layers", "0\nPOINT\n8\nroads\n10\n1\n20\n1\n30\n1\n"
         "0\nPOINT\n8\nOTHER\n10\n2\n20\n2\n30\n2\n0\nPOINT\n10\n3\n20\n3\n30\n3\n",
         "ROADS", [(1, 1, 1), (3, 3, 3)]),
        ("insert", "0\nINSERT\n2\nB\n10\n4\n20\n5\n30\n6\n", None, [(4, 5, 6)]),
    ]
    for name, entities, layer, expected in cases:
        path = os.path.join(tmp, "case.dxf")
        write(path, DXF_HEAD + entities + DXF_TAIL)
        args = ["file=" + path] + (["layer=" + layer] if layer else [])
        _, points = read(*args)
        check(points == [tuple(map(float, p)) for p in expected],
              "%s: %s" % (name, points))

    nosection = os.path.join(tmp, "nosection.dxf")
    write(nosection, "999\ncomment\n" * 1000 + DXF_HEAD + "0\nPOINT\n10\n1\n20\n1\n30\n1\n" +
          DXF_TAIL)
    rc, out = probe("check", "dxfpoints", "file=" + nosection)
    check("result: 175" in out and "is not in .dxf format" in out, "late section: " + out)
    noentities = os.path.join(tmp, "noentities.dxf")
    write(noentities, "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n")
    rc, out = probe("check", "dxfpoints", "file=" + noentities)
    check("result: 0" in out, "a drawing without entities passes the format test: " + out)
    rc, out = probe("read", "file=" + noentities)
    check(rc == 1 and "No height data found." in out, "no entities: " + out)


def raster(tmp, name, bands, lines, cells, values, null=None):
    """A float raster with its header, and an ENVI header over the same data for GDAL."""
    base = os.path.join(tmp, name)
    with open(base, "wb") as f:
        for line in range(lines):
            for band in range(bands):
                f.write(struct.pack("<%df" % cells, *values[band][line]))
    null_line = "\t\tNullCellValue\t= %g\n" % null if null is not None else ""
    ids = "".join("\t\tBandId Begin\n\t\t\tValue\t= \"b%d\"\n\t\tBandId End\n" % (b + 1)
                  for b in range(bands))
    write(base + ".kss", "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
          "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
          "\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= \"NUTM55\"\n\t\tCoordinateType\t= EN\n"
          "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n" +
          null_line + "\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 20\n"
          "\t\tCellInfo End\n\t\tNrOfLines\t= %d\n\t\tNrOfCellsPerLine\t= %d\n"
          "\t\tRegistrationCoord Begin\n\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n"
          "\t\tRegistrationCoord End\n\t\tNrOfBands\t= %d\n" % (lines, cells, bands) + ids +
          "\tRasterInfo End\nDatasetHeader End\n")
    write(base + ".hdr", "ENVI\nsamples = %d\nlines = %d\nbands = %d\nheader offset = 0\n"
          "data type = 4\ninterleave = bil\nbyte order = 0\n"
          "map info = {UTM, 1, 1, 500000, 6000000, 10, 20, 55, North, WGS-84}\n" %
          (cells, lines, bands) + ("data ignore value = %g\n" % null if null is not None else ""))
    return base


def raster_cells(tmp):
    values = [[[1.5, 2, -9999, 4], [5, 6, 7, 8], [-9999, 10, 11, 12.25]]]
    base = raster(tmp, "grid", 1, 3, 4, values, null=-9999)
    xyz = os.path.join(tmp, "grid.xyz")
    tool("gdal2xyz.py", "-skipnodata", base, xyz)
    with open(xyz) as f:
        expected = [tuple(float(v) for v in line.split()) for line in f if line.strip()]
    fields, points = read("file=" + base + ".kss", "band=1")
    check(fields["extractor"] == "ksspoints.so", "the dataset is bound to ksspoints")
    check(points == expected and len(points) == 10, "cells: %s against gdal2xyz %s" %
          (points, expected))
    check(fields["cspace"] == "WGS84|NUTM55|2", "space of the header: " + fields["cspace"])
    check(fields["extents"] == "500005 5999990 500035 5999950", "cell centre extents: " +
          fields["extents"])
    check(fields["description"] == "grid.kss, Band: 1", fields["description"])
    # The source's null height leaves out more.
    _, points = read("--null", 6, "file=" + base + ".kss", "band=1")
    check(len(points) == 9 and all(p[2] != 6 for p in points), "null height 6")
    two = raster(tmp, "two", 2, 1, 2, [[[1, 2]], [[3, 4]]])
    _, points = read("file=" + two + ".kss", "band=1-2")
    check([p[2] for p in points] == [1, 2], "a band list reads its first band: %s" % points)
    _, points = read("file=" + two + ".kss", "band=2")
    check([p[2] for p in points] == [3, 4], "band 2: %s" % points)
    rc, out = probe("read", "file=" + two + ".kss")
    check(rc == 1 and "Could not find label band=" in out, "band is required: " + out)
    rc, out = probe("check", "ksspoints", "file=" + two + ".kss")
    check("result: 0" in out, "the format test needs no band: " + out)
    vector = os.path.join(tmp, "vector.kss")
    write(vector, "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataType\t= Vector\n"
          "DatasetHeader End\n")
    rc, out = probe("check", "ksspoints", "file=" + vector)
    check("result: 175" in out and "is not in .kss format" in out, "a vector header: " + out)


def dialog(*args):
    """The probe's dialog run, offscreen: its lines."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    r = subprocess.run([PROBE, "dialog"] + [str(a) for a in args], capture_output=True,
                       text=True, timeout=600, env=env)
    check(r.returncode == 0, "dialog %s: %d %s %s" % (args, r.returncode, r.stdout, r.stderr))
    return r.stdout.splitlines()


def dialogs(tmp):
    twelve = os.path.join(tmp, "twelve.txt")
    write(twelve, "# twelve heights\n" + "".join(
        " ".join(str(i + k) for k in range(14)) + "\n" for i in range(3)))
    lines = dialog("xyzpoints", "file=" + twelve, "band=12", "--", "select", "3,1",
                   "press", "ok")
    check("rows: " + "|".join("%d: " % k for k in range(1, 13)) in lines, "twelve rows: %s" % lines)
    check("selected: 12" in lines, "band 12 is preselected: %s" % lines)
    chain = [l for l in lines if l.startswith("source: ")]
    base = "file=%s;band=%%d;projection=RAW;datum=RAW;cstype=RAW | twelve.txt, Band: %%d" % twelve
    check(chain == ["source: " + base % (1, 1), "source: " + base % (3, 3)],
          "bands 1 and 3: %s" % chain)
    check("state: none" in lines, "the dialog's state is freed")
    lines = dialog("xyzpoints", "file=" + twelve, "--", "set", "projection_text", "NUTM33",
                   "set", "datum_text", "WGS84", "press", "ok")
    chain = [l for l in lines if l.startswith("source: ")]
    check(chain == ["source: file=%s;projection=NUTM33;datum=WGS84;cstype=Eastings/Northings;"
                    "band=1 | twelve.txt, Band: 1" % twelve], "a projection: %s" % chain)
    lines = dialog("xyzpoints", "file=" + twelve, "--", "set", "projection_text", "NUTM33",
                   "press", "ok", "press", "cancel")
    check(any("The CoordinateSpace details are not consistent:\\nDatum: RAW\\n"
              "Projection: NUTM33\\nCoordinate system type: Eastings/Northings" in l
              for l in lines) and "notify: null" in lines, "an inconsistent space: %s" % lines)
    # A title line passes the format test but fails the column scan of the dialog.
    titled = os.path.join(tmp, "titled.txt")
    write(titled, "Easting Northing H\n1 2 3\n")
    rc, out = probe("check", "xyzpoints", "file=" + titled)
    check("result: 0" in out, "a title line passes the format test: " + out)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    r = subprocess.run([PROBE, "dialog", "xyzpoints", "file=" + titled, "--"],
                       capture_output=True, text=True, timeout=600, env=env)
    check(r.returncode == 1 and "String is not a number" in r.stdout and
          "state: none" in r.stdout, "the column scan of a title line: %s" % r.stdout)
    dxf = os.path.join(tmp, "lines.dxf")
    lines = dialog("xyzpoints", "file=" + twelve, "--", "file", dxf, "close")
    check(any("File '%s' is not in ascii xyz format." % dxf in l for l in lines) and
          "dataset: " + twelve in lines and "notify: null" in lines,
          "a file of another extractor: %s" % lines)
    lines = dialog("dxfpoints", "file=" + dxf, "layer=roads", "--", "select", "3,2",
                   "press", "ok")
    check("rows: 1:0|2:ROADS|3:CONTOURS" in lines and "selected: 2" in lines,
          "layer rows: %s" % lines)
    chain = [l.split(" | ")[1] for l in lines if l.startswith("source: ")]
    check(chain == ["lines.dxf, Layer: 3:CONTOURS", "lines.dxf, Layer: 2:ROADS"],
          "layers in selection order: %s" % chain)
    # A drawing without a layer table: no rows, and OK hands the source over with its new
    # coordinate-space labels.
    bare = os.path.join(tmp, "nolayers.dxf")
    write(bare, DXF_HEAD + "0\nPOINT\n10\n1\n20\n2\n30\n3\n" + DXF_TAIL)
    lines = dialog("dxfpoints", "file=" + bare, "--", "set", "projection_text", "NUTM33", "set",
                   "datum_text", "WGS84", "press", "ok")
    check("rows: " in lines and [l for l in lines if l.startswith("source: ")] == [
        "source: file=%s;projection=NUTM33;datum=WGS84;cstype=Eastings/Northings | " % bare],
        "no layer table: %s" % lines)
    # A projection text "raw" counts as RAW.
    lines = dialog("xyzpoints", "file=" + twelve, "band=2", "--", "set", "projection_text", "raw",
                   "press", "ok")
    check([l for l in lines if l.startswith("source: ")] == [
        "source: file=%s;band=2;projection=raw;datum=RAW;cstype=RAW | twelve.txt, Band: 2" %
        twelve], "raw in lower case: %s" % lines)
    lines = dialog("dxfpoints", "file=" + dxf, "--", "press", "cancel")
    check("notify: null" in lines and "state: none" in lines, "cancel: %s" % lines)
    two = os.path.join(tmp, "two.kss")
    lines = dialog("ksspoints", "file=" + two, "band=2", "--", "select", "1,2", "press", "ok")
    check("rows: 1: b1|2: b2" in lines and "selected: 2" in lines, "band rows: %s" % lines)
    chain = [l.split(" | ")[1] for l in lines if l.startswith("source: ")]
    check(chain == ["two.kss, Band: 1", "two.kss, Band: 2"], "band chain: %s" % chain)
    # A missing file opens no dialog and keeps no state.
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    r = subprocess.run([PROBE, "dialog", "ksspoints", "file=" + os.path.join(tmp, "none.kss"),
                        "--"], capture_output=True, text=True, timeout=600, env=env)
    check(r.returncode == 1 and "is not in .kss format" in r.stdout and "state: none" in r.stdout,
          "no dataset: %s" % r.stdout)


def dlg_record(fields):
    """An 80-character record of fields (column, text, width): texts right-aligned."""
    r = [" "] * 80
    for column, text, width in fields:
        text = str(text).rjust(width) if width else str(text)
        r[column:column + len(text)] = text
    return "".join(r)[:80]


NODES = [(501000, 4001000, [20, 200, 22, 1250]), (502000, 4002000, [21, 1250])]


def dlg_file(path, banner="USGS-NMD DLG DATA - CHARACTER FORMAT - 09-29-82 VERSION", zone=13,
             nodes=NODES):
    """An optional-format DLG-3 file: two nodes, one area and a closed contour line, with their
    attribute pairs."""
    records = []

    def add(*fields):
        records.append(dlg_record(fields))

    def ints(values):
        for k in range(0, len(values), 12):
            add(*[(6 * i, v, 6) for i, v in enumerate(values[k:k + 12])])

    add((0, banner, 0))
    add((0, "CONTOUR QUAD, XX", 0), (41, "1982", 0), (52, "24000", 0))
    add((0, "HYPSOGRAPHY OVERLAY", 0))
    add((0, 3, 6), (6, 1, 6), (12, zone, 6), (18, 2, 6), (24, "0.25000000000D+01", 18),
        (42, 4, 6), (48, 0, 6), (54, 4, 6), (60, 1, 6))
    for r in range(5):
        add(*[(24 * i, "0.0", 24) for i in range(3)])
    add((0, "0.10000000000D+01", 18), (18, "0.0", 18), (36, "0.0", 18), (54, "0.0", 18))
    for label, x, y in (("SW", 500000, 4000000), ("NW", 500000, 4010000),
                        ("NE", 512000, 4010000), ("SE", 512000, 4000000)):
        add((0, label, 0), (6, "45.0", 12), (18, "-105.0", 18), (36, "%.1f" % x, 12),
            (48, "%.1f" % y, 12))
    add((0, "HYPSOGRAPHY", 0), (20, 20, 4), (24, 2, 6), (30, 2, 6), (40, 1, 6), (46, 1, 6),
        (56, 1, 6), (62, 1, 6))
    for n, (x, y, attrs) in enumerate(nodes):
        add((0, "N", 0), (1, n + 1, 5), (6, "%.2f" % x, 12), (18, "%.2f" % y, 12), (36, 0, 6),
            (48, len(attrs) // 2, 6))
        ints(attrs)
    add((0, "A", 0), (1, 1, 5), (6, "5.0", 12), (18, "5.0", 12), (36, 0, 6), (42, 0, 6),
        (48, 0, 6))
    contour = [(503000, 4003000), (504000, 4003000), (504000, 4004000), (503000, 4003000)]
    add((0, "L", 0), (1, 1, 5), (6, 1, 6), (12, 1, 6), (18, 1, 6), (24, 1, 6),
        (42, len(contour), 6), (48, 3, 6))
    for k in range(0, len(contour), 3):
        add(*sum([[(24 * j, "%.2f" % x, 12), (24 * j + 12, "%.2f" % y, 12)]
                  for j, (x, y) in enumerate(contour[k:k + 3])], []))
    ints([22, 100, 20, 605, 20, 205])
    add((0, "E", 0))
    with open(path, "w") as f:
        f.write("".join(records))


def dlg_and_vector(tmp):
    dlg = os.path.join(tmp, "contours.dlg")
    dlg_file(dlg)
    fields, points = read("file=" + dlg)
    check(fields.get("extractor") == "dlgpoints.so", "the DLG file is bound to dlgpoints")
    check(fields.get("cspace") == "NAD27|NUTM13|2", "UTM space: %s" % fields.get("cspace"))
    check(fields.get("extents") == "500000 4010000 512000 4000000",
          "extents of the control points: %s" % fields.get("extents"))
    expected = [(501000, 4001000, 1250), (502000, 4002000, 11250),
                (503000, 4003000, -100.5), (504000, 4003000, -100.5), (504000, 4004000, -100.5)]
    check(points == [tuple(map(float, p)) for p in expected], "DLG heights: %s" % points)
    # Elevation codes: 23 negates, a later code of the list wins over an earlier one.
    dlg_file(os.path.join(tmp, "codes.dlg"), nodes=[(501000, 4001000, [23, 1250]),
                                                     (502000, 4002000, [22, 50, 51, 70])])
    _, points = read("file=" + os.path.join(tmp, "codes.dlg"))
    check([p[2] for p in points[:2]] == [-1250, 70], "codes 23 and 51: %s" % points)
    # Every read starts again at the file's header.
    rc, out = probe("read", "--again", "file=" + dlg)
    check(rc == 0 and out.endswith("again: 5\n"), "a second DLG read: " + out[-40:])
    dlg_file(os.path.join(tmp, "zone5.dlg"), zone=5)
    fields, _ = read("file=" + os.path.join(tmp, "zone5.dlg"))
    check(fields.get("cspace") == "NAD27|NUTM5|2", "zone 5: %s" % fields.get("cspace"))
    # A zone the UTM names do not have leaves the raw space.
    dlg_file(os.path.join(tmp, "zone99.dlg"), zone=99)
    fields, _ = read("file=" + os.path.join(tmp, "zone99.dlg"))
    check(fields.get("cspace") == "RAW|RAW|1", "zone 99: %s" % fields.get("cspace"))
    dlg_file(os.path.join(tmp, "banner.dlg"), banner="SOME OTHER DATA")
    rc, out = probe("check", "dlgpoints", "file=" + os.path.join(tmp, "banner.dlg"))
    check("result: 175" in out and "is not in .dlg format" in out, "no DLG banner: " + out)

    ksv = os.path.join(tmp, "heights")
    write(ksv, "poly(120,5,[0,0,1,0,2,0,3,0,4,1],0,1,0,0,0,0,-1,-1,-1,0).\n"
          "polygon(abc,4,[10,10,20,10,20,20,10,10],0,1,0,0,-1,-1,-1,0).\n"
          "point(7.5m,30,40,0,-1,-1,-1,0)\n"
          "poly(,2,[50,50,60,60],0,1,0,0,0,0,-1,-1,-1,0).\n"
          "vtext(9,2,3,2,3.01,2.031,3,Courier,0,0.0102,1,0,-0,0,255,0,0,0,[\n\t\"nine\"]).\n")
    write(ksv + ".ksv", "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataType\t= Vector\n"
          "\tCoordinateSpace Begin\n\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= \"NUTM33\"\n"
          "\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n\tVectorInfo Begin\n"
          "\t\tType\t= KSVEC\n\t\tFileFormat\t= ASCII\n\t\tExtents Begin\n"
          "\t\t\tTopLeftCorner Begin\n\t\t\t\tEastings\t= 0\n\t\t\t\tNorthings\t= 60\n"
          "\t\t\tTopLeftCorner End\n\t\t\tBottomRightCorner Begin\n"
          "\t\t\t\tEastings\t= 60\n\t\t\t\tNorthings\t= 0\n\t\t\tBottomRightCorner End\n"
          "\t\tExtents End\n\tVectorInfo End\nDatasetHeader End\n")
    fields, points = read("--null", -9999, "file=" + ksv + ".ksv")
    check(fields.get("extractor") == "ksvpoints.so", "the vector map is bound to ksvpoints")
    check(fields.get("cspace") == "WGS84|NUTM33|2" and fields.get("extents") == "0 60 60 0",
          "space and extents of the header: %s" % fields)
    expected = [(0, 0, 120), (1, 0, 120), (2, 0, 120), (3, 0, 120), (4, 1, 120),
                (10, 10, 0), (20, 10, 0), (20, 20, 0), (10, 10, 0), (30, 40, 7.5)]
    check(points == [tuple(map(float, p)) for p in expected], "vector heights: %s" % points)
    _, points = read("file=" + ksv + ".ksv")
    check(len(points) == 6, "height 0 dropped by the null height: %s" % points)
    rc, out = probe("check", "ksvpoints", "file=" + os.path.join(tmp, "grid.kss"))
    check("result: 175" in out and "is not in .ksv format" in out, "a raster header: " + out)

    # A line shape file through imp_shape, the height from the attribute of each feature.
    write(os.path.join(tmp, "lines.csv"), 'WKT,HEIGHT\n"MULTILINESTRING ((0 0,5 5,9 1),(3 3,4 4))",'
          '120.5\n"LINESTRING (1 9,2 8)",7\n')
    write(os.path.join(tmp, "lines.csvt"), "WKT,Real\n")
    shp = os.path.join(tmp, "lines.shp")
    tool("ogr2ogr", "-f", "ESRI Shapefile", shp, os.path.join(tmp, "lines.csv"))
    r = subprocess.run([os.path.join(os.environ["KESTRUM"], "bin", "linux", "imp_shape"), "-w",
                        "-Q", "importattribute=HEIGHT", shp, os.path.join(tmp, "lines.ksv")],
                       capture_output=True, text=True, timeout=600)
    check(r.returncode == 0, "imp_shape: " + r.stderr)
    expected = []
    for block in tool("ogrinfo", "-ro", "-al", shp).split("OGRFeature(")[1:]:
        height = float(re.search(r"HEIGHT \(Real\) = (\S+)", block).group(1))
        wkt = re.search(r"(MULTI)?LINESTRING .*", block).group(0)
        for x, y in re.findall(r"([-\d.]+) ([-\d.]+)", wkt):
            expected.append((float(x), float(y), height))
    _, points = read("file=" + os.path.join(tmp, "lines.ksv"))
    check(len(expected) == 7 and points == expected,
          "shape file vertices with their HEIGHT: %s against %s" % (points, expected))


def listing():
    rc, out = probe("list")
    rows = [r for r in out.splitlines() if not r.startswith("xyz_text")]
    check(rows == ["dlgpoints.so|DLG-3|.dlg|1.0", "dxfpoints.so|AutoCAD DXF|.dxf|1.0",
                   "ksspoints.so|Kestrum Raster Dataset |.kss|1.0",
                   "ksvpoints.so|Vector Map |.ksv|1.0",
                   "xyzpoints.so|Ascii XYZ text|.txt|1.0"], "list: %s" % rows)


with tempfile.TemporaryDirectory() as tmp:
    listing()
    text_columns(tmp)
    dxf_files(tmp)
    raster_cells(tmp)
    dialogs(tmp)
    dlg_and_vector(tmp)
finish()
