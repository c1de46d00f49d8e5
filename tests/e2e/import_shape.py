"""imp_shape on shape files written by ogr2ogr, against what ogrinfo reads of them: objects per
part with their attributes and labels, header extents, the filter, and the refused inputs."""
import os
import re
import shutil
import subprocess
import tempfile

from checks import check, finish, installed_tool

BIN = os.path.join(os.environ["KESTRUM"], "bin", "linux")


def run(*args, cwd):
    r = subprocess.run([os.path.join(BIN, "imp_shape")] + list(args), cwd=cwd,
                       capture_output=True, timeout=600)
    return r.returncode, os.fsdecode(r.stdout), os.fsdecode(r.stderr)


def tool(*args):
    return installed_tool(*args).decode()


def shapefile(tmp, name, features):
    """A shape file from (properties, WKT) pairs through ogr2ogr."""
    csv = os.path.join(tmp, name + ".csv")
    keys = list(features[0][0])
    with open(csv, "w") as f:
        f.write(",".join(["WKT"] + keys) + "\n")
        for props, wkt in features:
            f.write(",".join(['"%s"' % wkt] + [str(props[k]) for k in keys]) + "\n")
    types = ",".join("Integer" if isinstance(v, int) else "Real" if isinstance(v, float)
                     else "String" for v in features[0][0].values())
    with open(os.path.join(tmp, name + ".csvt"), "w") as f:
        f.write("WKT," + types + "\n")
    shp = os.path.join(tmp, name + ".shp")
    tool("ogr2ogr", "-f", "ESRI Shapefile", shp, csv, "-nlt", "PROMOTE_TO_MULTI")
    return shp


def ogr_features(shp, where=None):
    """(properties, rings) per feature as ogrinfo lists them."""
    args = ["ogrinfo", "-ro", "-al", shp] + (["-where", where] if where else [])
    out = []
    for block in tool(*args).split("OGRFeature(")[1:]:
        props = dict(re.findall(r"^  (\w+) \(\w+\) = (.*)$", block, re.M))
        geometry = [l for l in block.splitlines() if re.match(r"\s+(MULTI|POINT|LINE|POLY)", l)]
        rings = [[tuple(float(v) for v in p.split()) for p in ring.split(",")]
                 for ring in re.findall(r"\(([-\d. ,]+)\)", geometry[0])]
        out.append((props, rings))
    return out


def objects(path):
    """(kind, attribute, points) per object of a vector data file but its texts."""
    found = []
    for m in re.finditer(r'^(\w+)\(("([^"]*)")?,(?:\d+,\[([-\d.e,]*)\]|([-\d.e]+,[-\d.e]+),)',
                         open(path).read(), re.M):
        if m.group(1) == "vtext":
            continue
        values = [float(v) for v in (m.group(4) or m.group(5)).split(",") if v]
        found.append((m.group(1), m.group(3) or "", list(zip(values[::2], values[1::2]))))
    return found


def texts(path):
    return re.findall(r'^vtext\(,([-\d.e]+),([-\d.e]+),.*?,(\w[\w:-]*),\d,([\d.e]+),[^\n]*\n\t"([^"]*)"\]',
                      open(path).read(), re.M)


def header(path):
    text = open(path).read()
    block = text[text.index("Extents Begin"):]
    values = []
    # Latitude comes before longitude: turned into x, y as eastings and northings are.
    fields = re.findall(r"(Eastings|Northings|Latitude|Longitude)\s*=\s*(\S+)", block)[:4]
    if fields and fields[0][0] == "Latitude":
        fields = [fields[1], fields[0], fields[3], fields[2]]
    for _, v in fields:
        if ":" in v:
            sign = -1 if v.startswith("-") else 1
            d, m, s = (abs(float(p)) for p in v.lstrip("-").split(":"))
            values.append(sign * (d + m / 60 + s / 3600))
        else:
            values.append(float(v))
    kind = re.search(r"CoordinateType\s*=\s*(\w+)", text).group(1)
    return kind, values


def near(a, b, tolerance):
    return len(a) == len(b) and all(abs(x - y) <= tolerance for x, y in zip(a, b))


POLYGONS = [({"NAME": "Alpha", "POP": 1, "AREA": 2.5},
             "MULTIPOLYGON (((10 40,11 40,11 41,10 40)),((12 42,13 42,12.5 43.5,12 42)))"),
            ({"NAME": "Be", "POP": 2, "AREA": 1.0}, "POLYGON ((14 44,15 44,15 45,14 44))"),
            ({"NAME": "Gamma", "POP": 1, "AREA": 0.5}, "POLYGON ((20 30,21 30,21 31,20 30))")]


def polygons(tmp):
    shp = shapefile(tmp, "poly", POLYGONS)
    features = ogr_features(shp)
    info = tool("ogrinfo", "-ro", "-so", "-al", shp)
    xmin, ymin, xmax, ymax = (float(v) for v in re.search(
        r"Extent: \(([-\d.]+), ([-\d.]+)\) - \(([-\d.]+), ([-\d.]+)\)", info).groups())
    q = ("importattribute=NAME|createlabel=yes|labelfont=PostScriptStroke:Times-Roman:12|"
         "color=1,2,3|style=2,0")
    rc, out, err = run("-w", "-P", "GEODETIC", "-D", "WGS84", "-Q", q, shp, "out.ksv", cwd=tmp)
    check(rc == 0, "labelled import: %d %s %s" % (rc, out, err))
    data = os.path.join(tmp, "out")
    expected = [("polygon", props["NAME"], ring) for props, rings in features for ring in rings]
    check(objects(data) == expected, "a polygon per part with its NAME: %s against %s" % (
        objects(data), expected))
    labels = texts(data)
    tops = [(max(ring, key=lambda p: p[1]), name) for _, name, ring in expected]
    check([((float(x), float(y)), n) for x, y, _, _, n in labels] == tops,
          "a label per part at its topmost vertex: %s" % labels)
    check(all(f == "Times-Roman" and float(s) == 3 for _, _, f, s, _ in labels),
          "12 points in degrees over four, in the stroke font: %s" % labels)
    check(all(l.endswith(",1,2,3,0).") or "1,2,3,0,[" in l
              for l in open(data).read().splitlines() if "(" in l), "the colour on every object")
    longest = max(len(p["NAME"]) for p, _ in features)
    kind, extents = header(os.path.join(tmp, "out.ksv"))
    wanted = [xmin, ymax + 3 / 1000, xmax + 3 * longest / 1000, ymin]
    check(kind == "LL" and near(extents, wanted, 2e-5),
          "LL extents %s %s against ogrinfo's widened for the labels %s" % (kind, extents, wanted))

    for value, where in (("POP=1.0", "POP=1"), ("NAME=be", "NAME='Be'"), ("AREA=2.50", "AREA=2.5")):
        rc, out, err = run("-w", "-Q", "importattribute=NAME|filter=" + value, shp, "f.ksv",
                           cwd=tmp)
        kept = ogr_features(shp, where)
        names = [props["NAME"] for props, rings in kept for _ in rings]
        got = objects(os.path.join(tmp, "f"))
        check(rc == 0 and [a for _, a, _ in got] == names,
              "filter %s keeps what ogrinfo -where %s lists: %s" % (value, where, got))
        points = [p for _, rings in kept for ring in rings for p in ring]
        box = [min(p[0] for p in points), max(p[1] for p in points),
               max(p[0] for p in points), min(p[1] for p in points)]
        check(header(os.path.join(tmp, "f.ksv")) == ("EN", box),
              "filtered extents %s, kept box %s" % (header(os.path.join(tmp, "f.ksv")), box))

    rc, out, err = run("-w", "-Q", "filter=NAME=nobody", shp, "none.ksv", cwd=tmp)
    _, extents = header(os.path.join(tmp, "none.ksv"))
    check(rc == 0 and objects(os.path.join(tmp, "none")) == [] and
          extents[0] > 1e300 and extents[2] < -1e300, "nothing kept: %s" % extents)

    before = open(data, "rb").read(), open(os.path.join(tmp, "out.ksv"), "rb").read()
    for q, message in (("color=1,2", "The is an error in the color option specified\n"
                                     "The correct form is: color=<red_value>,<green_value>,"
                                     "<blue_value>"),
                       ("style=1", "The is an error in the style option specified"),
                       ("importattribute=", "The is an error in the importattribute option"),
                       ("filter=NAME", "The is an error in the filter option specified")):
        rc, out, err = run("-w", "-Q", q, shp, "out.ksv", cwd=tmp)
        check(rc == 1 and message in err, "malformed %s: %d %r" % (q, rc, err))
    check((open(data, "rb").read(), open(os.path.join(tmp, "out.ksv"), "rb").read()) == before,
          "a malformed option leaves the earlier output as it was")
    rc, out, err = run("-Q", "color=1,2,3", shp, "out.ksv", cwd=tmp)
    check(rc == 1 and "already exists" in out + err and
          open(data, "rb").read() == before[0], "no overwrite without -w: %s %s" % (out, err))

    rc, out, err = run("-t", shp, cwd=tmp)
    check(rc == 0 and not os.path.exists(os.path.join(tmp, "poly.ksv")), "table of contents")
    return shp


def points_and_lines(tmp):
    shp = shapefile(tmp, "pt", [({"NAME": "abc"}, "POINT (100 200)")])
    rc, out, err = run("-w", "-Q", "importattribute=NAME|createlabel=yes", shp, "pt.ksv", cwd=tmp)
    check(rc == 0, "point import: %s" % err)
    # One point: a unit box around it, then the labels' 8 units up and 8 per character right.
    check(header(os.path.join(tmp, "pt.ksv")) == ("EN", [99.5, 208.5, 124.5, 199.5]),
          "point extents: %s" % (header(os.path.join(tmp, "pt.ksv")),))
    check(objects(os.path.join(tmp, "pt"))[0] == ("point", "abc", [(100.0, 200.0)]) and
          texts(os.path.join(tmp, "pt")) == [("100", "200", "Arial", "8", "abc")],
          "the point and its label: %s %s" % (objects(os.path.join(tmp, "pt")),
                                              texts(os.path.join(tmp, "pt"))))

    lines = shapefile(tmp, "ln", [({"ID": 7}, "MULTILINESTRING ((0 0,5 5,9 1),(3 3,4 4))"),
                                  ({"ID": 8}, "LINESTRING (1 9,2 8)")])
    rc, out, err = run("-w", "-Q", "style=4,3", lines, "ln.ksv", cwd=tmp)
    expected = [("poly", "", ring) for _, rings in ogr_features(lines) for ring in rings]
    check(rc == 0 and objects(os.path.join(tmp, "ln")) == expected,
          "an open line per part: %s" % objects(os.path.join(tmp, "ln")))


def polygon_z_and_dates(tmp):
    """A polygon Z shape with two rings, each with its own label; a filter on a date field."""
    csv = os.path.join(tmp, "pz.csv")
    with open(csv, "w") as f:
        f.write('WKT,NAME,DAY\n"POLYGON Z ((0 0 5,4 0 5,4 4 5,0 0 5),(1 1 5,2 1 5,1 3 5,1 1 5))",'
                'ring,2020-01-02\n')
    with open(os.path.join(tmp, "pz.csvt"), "w") as f:
        f.write("WKT,String,Date\n")
    shp = os.path.join(tmp, "pz.shp")
    tool("ogr2ogr", "-f", "ESRI Shapefile", shp, csv)
    check("3D Polygon" in tool("ogrinfo", "-ro", "-so", "-al", shp), "a polygon Z shape file")
    rc, out, err = run("-w", "-Q", "importattribute=NAME|createlabel=yes", shp, "pz.ksv", cwd=tmp)
    data = os.path.join(tmp, "pz")
    check(rc == 0 and [(k, a, len(p)) for k, a, p in objects(data)] ==
          [("polygon", "ring", 4), ("polygon", "ring", 4)] and
          [(float(x), float(y)) for x, y, _, _, _ in texts(data)] == [(4.0, 4.0), (1.0, 3.0)],
          "two rings, a label at each topmost vertex: %s %s" % (objects(data), texts(data)))
    rc, out, err = run("-w", "-Q", "filter=DAY=2020-01-02", shp, "pd.ksv", cwd=tmp)
    kind, extents = header(os.path.join(tmp, "pd.ksv"))
    largest = 1.7976931348623157e308
    check(rc == 0 and objects(os.path.join(tmp, "pd")) == [] and
          extents == [largest, -largest, -largest, largest],
          "a date field keeps nothing, the extents the largest finite doubles: %s" % extents)


def refused(tmp, shp):
    base = os.path.join(tmp, "lone")
    for missing, message in ((".dbf", "ERROR: Unable to open shape file attribute file: "),
                             (".shx", "ERROR: Unable to open shape file index file: ")):
        for ext in (".shp", ".shx", ".dbf"):
            if ext != missing:
                shutil.copy(shp[:-4] + ext, base + ext)
            elif os.path.exists(base + ext):
                os.remove(base + ext)
        rc, out, err = run("-w", base + ".shp", "lone.ksv", cwd=tmp)
        check(rc == 1 and message + base + missing in err and
              not os.path.exists(os.path.join(tmp, "lone.ksv")), "without %s: %d %r" % (
                  missing, rc, err))
    # A geometry file or a table cut inside its last records: the import fails and leaves
    # nothing.
    for cut, message in ((".shp", "ERROR: Could not read shape"),
                         (".dbf", "ERROR: Could not read the attributes of shape")):
        for ext in (".shp", ".shx", ".dbf"):
            with open(shp[:-4] + ext, "rb") as f:
                whole = f.read()
            with open(base + ext, "wb") as f:
                f.write(whole[:len(whole) - 40] if ext == cut else whole)
        rc, out, err = run("-w", "-Q", "importattribute=NAME", base + ".shp", "cut.ksv", cwd=tmp)
        check(rc == 1 and message in err and not os.path.exists(os.path.join(tmp, "cut.ksv")) and
              not os.path.exists(os.path.join(tmp, "cut")), "a cut %s file: %d %r" % (cut, rc, err))
    with open(base + ".dbf", "wb") as f:
        f.write(b"not a table")
    rc, out, err = run("-w", base + ".shp", "lone.ksv", cwd=tmp)
    check(rc == 1 and "ERROR: Unable to open shape file attribute file: " in err,
          "an unreadable table: %d %r" % (rc, err))


# In a folder whose name holds a space and a letter outside ASCII: paths pass through as the
# bytes they are, and the programs' output is read as such (the file system's encoding).
with tempfile.TemporaryDirectory(prefix="imp_shape ü ") as tmp:
    shp = polygons(tmp)
    points_and_lines(tmp)
    polygon_z_and_dates(tmp)
    refused(tmp, shp)
finish()
