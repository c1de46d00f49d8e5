"""imp_dgn and its links ksminit_dgn and ksmps_dgn: design files written by ogr2ogr against what
ogrinfo reads of them, the drawing rendered by Ghostscript, and authored files for the element
layouts, colours, styles and damaged elements."""
import math
import os
import re
import struct
import subprocess
import tempfile

from checks import check, finish, installed_tool

BIN = os.path.join(os.environ["KESTRUM"], "bin", "linux")


def run(program, *args, cwd=None):
    r = subprocess.run([os.path.join(BIN, program)] + [str(a) for a in args], cwd=cwd,
                       capture_output=True, timeout=600)
    return r.returncode, os.fsdecode(r.stdout), os.fsdecode(r.stderr)


tool = installed_tool


def header_extents(path):
    text = open(path).read()
    block = text[text.index("VectorInfo Begin"):]
    values = [float(v) for v in re.findall(r"(?:Eastings|Northings)\s*=\s*(\S+)", block)[:4]]
    return values


def objects(path):
    return [l for l in open(path).read().splitlines() if re.match(r"\w+\(", l)]


# Authored design files.
def me32(v):
    v &= 0xFFFFFFFF
    return bytes([(v >> 16) & 255, (v >> 24) & 255, v & 255, (v >> 8) & 255])


def element(kind, level, body, complex_=False, deleted=False, words=None):
    if len(body) % 2:
        body += b"\0"
    count = (28 + len(body) - 4) // 2 if words is None else words
    head = bytes([level | (0x80 if complex_ else 0), kind | (0x80 if deleted else 0)])
    return head + struct.pack("<H", count) + bytes(24) + body


def display(style=0, weight=0, colour=0, solid=False):
    return bytes([0, 0, 0, 0, 0, 0x80 if solid else 0, style | weight << 3, colour])


def design_header(subunits=10, resolution=100):
    body = bytearray(1512)
    body[1112 - 36:1116 - 36] = me32(subunits)
    body[1116 - 36:1120 - 36] = me32(resolution)
    return element(9, 8, display() + bytes(body))


def colour_table(entries):
    body = bytearray(770)
    for k, (r, g, b) in entries.items():
        body[2 + 3 * k:5 + 3 * k] = bytes([r, g, b])
    return element(5, 1, display() + bytes(body))


def line_string(points, count=None, **style):
    body = struct.pack("<h", len(points) if count is None else count)
    for x, y in points:
        body += me32(x) + me32(y)
    return element(4, 0, display(**style) + body)


def text(origin, string, rotation=0, height=1000):
    body = bytes([0, 0]) + me32(1000) + me32(height) + me32(rotation) + me32(origin[0]) + \
        me32(origin[1]) + bytes([len(string), 0]) + string[:2].ljust(2, b"\0") + string[2:]
    return element(17, 0, display(colour=3) + body)


def d_double(v):
    """A VAX D-format double: four 16-bit little-endian words, the most significant first."""
    if v == 0:
        return bytes(8)
    m, e = math.frexp(abs(v))
    bits = (1 << 63 if v < 0 else 0) | (e + 128) << 55 | int((m - 0.5) * 2 ** 56)
    return b"".join(struct.pack("<H", (bits >> (48 - 16 * k)) & 0xFFFF) for k in range(4))


def ogr_files(tmp):
    src = os.path.join(tmp, "g.geojson")
    with open(src, "w") as f:
        f.write('{"type":"FeatureCollection","features":['
                '{"type":"Feature","properties":{},"geometry":{"type":"LineString",'
                '"coordinates":[[1000,5000],[4000,2000]]}},'
                '{"type":"Feature","properties":{},"geometry":{"type":"LineString",'
                '"coordinates":[[1500,1500],[2500,3500],[3000,1200]]}},'
                '{"type":"Feature","properties":{},"geometry":{"type":"Polygon",'
                '"coordinates":[[[100,100],[900,100],[900,800],[100,100]]]}},'
                '{"type":"Feature","properties":{},"geometry":{"type":"Point",'
                '"coordinates":[6000,6500]}}]}')
    dgn = os.path.join(tmp, "g.dgn")
    tool("ogr2ogr", "-f", "DGN", "-dsco", "ORIGIN=0,0,0", "-dsco", "UOR_PER_SUB_UNIT=100",
         "-dsco", "SUB_UNITS_PER_MASTER_UNIT=10", dgn, src)
    info = tool("ogrinfo", "-ro", "-so", "-al", dgn).decode()
    count = int(re.search(r"Feature Count: (\d+)", info).group(1))
    extent = [float(v) for v in re.search(
        r"Extent: \(([-\d.]+), ([-\d.]+)\) - \(([-\d.]+), ([-\d.]+)\)", info).groups()]

    rc, out, err = run("imp_dgn", "-w", dgn, "out.ksv", cwd=tmp)
    check(rc == 0, "import: %d %s %s" % (rc, out, err))
    check(len(objects(os.path.join(tmp, "out"))) == count == 4,
          "one object per feature: %s" % objects(os.path.join(tmp, "out")))
    xmin, ymin, xmax, ymax = extent
    check(header_extents(os.path.join(tmp, "out.ksv")) == [xmin, ymax, xmax, ymin],
          "header extents %s against ogrinfo %s" % (header_extents(
              os.path.join(tmp, "out.ksv")), extent))
    check("Warning: Defaulting to a 'LOCAL' Projection" in out and
          "Warning: Defaulting to a 'WGS84' Datum" in out, "default space: " + out)

    rc, out, _ = run("imp_dgn", "-t", dgn, cwd=tmp)
    check(rc == 0 and "Number of Elements   - " in out, "table of contents: " + out)

    args = ["WGS84", "NUTM33", "EN", "meters", "0", "0", "7000", "7000", "0", "1000", "1000",
            "96", "96", dgn]
    rc, out, err = run("ksminit_dgn", "mapinfo", *args)
    expected = '"mapinfo" "WGS84" "NUTM33" "EN" "meters" 0.000000 %f %f %f %f "%s" MULTI\n' % (
        xmin, ymax, xmax, ymin, dgn)
    check(rc == 0 and out == expected, "extents line: %r against %r" % (out, expected))
    rc, out, _ = run("ksminit_dgn", "mapinfo", "x", "y", "RAW", *args[3:])
    check(out.startswith('"mapinfo" "WGS84" "LOCAL" "EN"'), "a raw link: " + out)

    rc, ps, err = run("ksmps_dgn", "POSTSCRIPT", *args)
    check(rc == 0 and "142 714 M\n571 285 L\n" in ps, "the line drawn: %s %s" % (ps[-300:], err))
    page = os.path.join(tmp, "page.ps")
    with open(page, "w") as f:
        f.write("%!\n0 setgray 0 0 1000 1000 rectfill\n" + ps + "showpage\n")
    png = os.path.join(tmp, "page.png")
    tool("gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-g1000x1000",
         "-r72", "-sOutputFile=" + png, page)
    pgm = tool("pngtopnm", png)
    m = re.match(rb"P5\s+(\d+)\s+(\d+)\s+(\d+)\s", pgm)
    width = int(m.group(1))
    pixels = pgm[m.end():]

    def bright(x, y):
        # A pixel or its neighbours, y counted up from the bottom.
        return max(pixels[(999 - yy) * width + xx] for xx in (x - 1, x, x + 1)
                   for yy in (y - 1, y, y + 1)) > 128

    along = [bright(int(142 + t * (571 - 142)), int(714 + t * (285 - 714)))
             for t in (0.1, 0.3, 0.5, 0.7, 0.9)]
    check(all(along), "bright along the segment: %s" % along)
    check(not bright(700, 700), "dark away from the drawing")

    rc, _, err = run("ksmps_dgn", "postscript", "WGS84", "NUTM33", "EN", "meters", "-0:30",
                     *args[5:])
    check(rc == 59 and "Only map projections with 0 rotation are supported" in err,
          "a rotated link: %d %s" % (rc, err))
    rc, _, err = run("ksmps_dgn", "mapinfo", *args)
    check(rc == 59 and "does not want PostScript output (mapinfo)" in err, "wrong command")
    rc, _, err = run("ksminit_dgn", "mapinfo", "WGS84", "NUTM33", "XY", *args[3:])
    check(rc == 17, "unknown coordinate type: %d" % rc)
    rc, _, err = run("ksminit_dgn", "mapinfo", "WGS84")
    check(rc == 61, "too few arguments: %d" % rc)


def authored(tmp):
    path = os.path.join(tmp, "a.dgn")
    data = (design_header() +
            colour_table({4: (10, 20, 30), 255: (40, 50, 60)}) +
            line_string([(0, 0), (1000, 2000)], style=2, weight=5, colour=3) +
            # A vertex count that runs past its element loses that element only.
            line_string([(5, 5)], count=4000) +
            line_string([(3000, 1000), (4000, 1000)], colour=255) +
            text((2000, 3000), b"a(b)") +
            element(3, 0, bytes(0), words=0) +
            line_string([(9000, 9000), (9100, 9100)]))
    with open(path, "wb") as f:
        f.write(data)
    rc, out, err = run("imp_dgn", "-w", path, "a.ksv", cwd=tmp)
    check(rc == 0, "authored import: %d %s %s" % (rc, out, err))
    lines = objects(os.path.join(tmp, "a"))
    check(len(lines) == 3, "elements after the end mark are not read: %s" % lines)
    check("Unable to read data" in out, "the damaged element's line: " + out)
    # Master units: 10 subunits of 100 units each.
    check(len(lines) > 1 and lines[0].startswith("poly(,2,[0,0,1,2],") and lines[1].startswith("poly(,2,[3,1,4,1],"),
          "converted vertices: %s" % lines)
    check(len(lines) > 1 and lines[0].startswith("poly(,2,[0,0,1,2],0,6,11,"), "width 6, pen 11: " + lines[0])
    check(len(lines) > 1 and lines[0].endswith(",10,20,30,0).") and lines[1].endswith(",40,50,60,0)."),
          "colours of entries c + 1 and of the last entry for 255: %s" % lines)
    args = ["WGS84", "NUTM33", "EN", "meters", "0", "0", "10", "10", "0", "1000", "1000", "96",
            "96", path]
    rc, ps, err = run("ksmps_dgn", "postscript", *args)
    check("(a\\(b\\)) show" in ps, "a PostScript string: " + ps[-400:])
    pens = re.findall(r"^DASH\d+$", ps, re.M)
    check(pens == ["DASH11", "DASH0"], "the pen is written when it changes: %s" % pens)
    check("Unable to read data" in err and "Unable to read data" not in ps,
          "element failures go to the error stream")


def line(start, end, complex_=False, **style):
    return element(3, 0, display(**style) + b"".join(me32(v) for v in start + end),
                   complex_=complex_)


def conversions(tmp):
    """Complex groups, point strings, text angles, colours and the program's names."""
    arc = (me32(0) + me32(9000000) + d_double(1000) + d_double(1000) + me32(0) + d_double(0) +
           d_double(0))
    points = struct.pack("<h", 3) + b"".join(me32(v) for v in (1000, 1000, 2000, 2000, 3000, 1000))
    data = (design_header() +
            element(12, 0, display() + bytes(12)) +
            line((0, 0), (1000, 1000), complex_=True, colour=1) +
            element(16, 0, display() + arc, complex_=True) +
            line((2000, 0), (3000, 1000), complex_=True, colour=1) +
            line_string([(5000, 5000), (6000, 6000)], colour=2) +
            element(22, 0, display(solid=True, colour=3) + points) +
            text((1000, 1000), b"up", rotation=90 * 360000) +
            text((1000, 1000), b"tilt", rotation=30 * 360000) +
            line((0, 0), (1000, 1000)) +
            element(3, 0, display() + bytes(16), deleted=True))
    path = os.path.join(tmp, "c.dgn")
    with open(path, "wb") as f:
        f.write(data)
    # A link under a name without any role word imports too.
    program = os.path.join(tmp, "dgnconv")
    os.symlink(os.path.join(BIN, "imp_dgn"), program)
    r = subprocess.run([program, "-w", path, "c.ksv"], cwd=tmp, capture_output=True, timeout=600)
    out = os.fsdecode(r.stdout)
    check(r.returncode == 0, "a renamed program imports: %d %r" % (r.returncode, r.stderr))
    text_ = open(os.path.join(tmp, "c")).read()
    cases = [
        # The chain's arc builds nothing; its members are written last first.
        ("complex chain", "group(,[\npoly(,2,[2,0,3,1],0,1,0,0,0,0,0,0,255,0),\n"
                          "poly(,2,[0,0,1,1],0,1,0,0,0,0,0,0,255,0)\n],).\n"
                          "poly(,2,[5,5,6,6],"),
        ("solid point string", "group(,[\npoint(,3,1,0,255,0,0,0),\npoint(,2,2,0,255,0,0,0),\n"
                               "point(,1,1,0,255,0,0,0)\n],)."),
        ("text at 90 degrees", ",Courier,0,0.0102,1,0,90,0,255,0,0,0,[\n\t\"up\"])."),
        ("text at 30 degrees", ",Courier,0,0.0102,1,0,-30,0,255,0,0,0,[\n\t\"tilt\"])."),
        ("default colours", "poly(,2,[5,5,6,6],0,1,0,0,0,0,0,255,0,0)."),
        ("colour index 0", "poly(,2,[0,0,1,1],0,1,0,0,0,0,-1,-1,-1,0).\n"),
    ]
    for name, expected in cases:
        check(expected in text_, "%s: %r not in %r" % (name, expected, text_))
    check(out.count("WARNING: No Color table found using default color table.") == 1 and
          "WARNING: ARC element NOT imported" in out, "warnings once: " + out)
    check(text_.count("poly(") == 4 and "[0,0,0,0]" not in text_, "the deleted element is left out")

    # A white entry of the colour table is written as 254, 254, 254.
    white = os.path.join(tmp, "w.dgn")
    with open(white, "wb") as f:
        f.write(design_header() + colour_table({2: (255, 255, 255)}) +
                line((0, 0), (1000, 1000), colour=1))
    rc, out, err = run("imp_dgn", "-w", white, "w.ksv", cwd=tmp)
    check(rc == 0 and objects(os.path.join(tmp, "w")) ==
          ["poly(,2,[0,0,1,1],0,1,0,0,0,0,254,254,254,0)."] and "No Color table" not in out,
          "white entry: %s %s" % (objects(os.path.join(tmp, "w")), out))

    # A design-file header shorter than its 1512 bytes: the reader moves back to the element's
    # end and reads the next element; both passes count the same elements.
    short = os.path.join(tmp, "s.dgn")
    with open(short, "wb") as f:
        f.write(element(9, 8, display() + bytes(40)) + colour_table({}) +
                line((3, 4), (5, 6)) + bytes(1600))
    rc, out, err = run("imp_dgn", "-v", "-w", short, "s.ksv", cwd=tmp)
    check(rc == 0 and objects(os.path.join(tmp, "s")) == ["poly(,2,[3,4,5,6],0,1,0,0,0,0,-1,-1,-1,0)."]
          and "Number of elements counted in first loop 3\n" in out and
          "Number of elements counted in second loop 3\n" in out, "short header: %s %s" % (
              objects(os.path.join(tmp, "s")), out))

    # An element whose words to follow end inside its own 28-byte header is refused at once; a
    # colour table whose body lies past the end of the file ends the import normally.
    for name, head, refused in (("inside.dgn", bytes([1, 5, 2, 0]), True),
                                ("past.dgn", bytes([1, 5, 12, 0]), False)):
        bad = os.path.join(tmp, name)
        with open(bad, "wb") as f:
            f.write(head + bytes(24))
        rc, out, err = run("imp_dgn", "-w", bad, name + ".ksv", cwd=tmp)
        check((rc != 0 and "an element has fewer words than its header" in err and
               "Unable to read header" in err) if refused else "fewer words" not in err,
              "%s: %d %s %s" % (name, rc, out, err))

    rc, out, _ = run("imp_dgn", "-t", path, cwd=tmp)
    check(rc == 0 and "Number of Elements   - 11\n" in out and
          not os.path.exists(os.path.join(tmp, "c.ksv.ksv")), "table of contents: " + out)


def three_d(tmp):
    """A 3-D design file: 12-byte vertices whose z is not used, and the 3-D text layout."""
    def v3(*xyz):
        return b"".join(me32(v) for v in xyz)
    header = bytearray(design_header())
    header[0] = 0xC8  # level 8 with bits 6 and 7: a 3-D design file
    text3 = (bytes([0, 0]) + me32(1000) + me32(1000) + me32(45 * 360000) + bytes(12) +
             v3(2000, 3000, 99) + bytes([2, 0]) + b"hi")
    curve = struct.pack("<h", 6) + v3(9, 9, 9, 8, 8, 8, 1000, 2000, 5, 3000, 4000, 6, 7, 7, 7,
                                       6, 6, 6)
    path = os.path.join(tmp, "3d.dgn")
    with open(path, "wb") as f:
        f.write(bytes(header) + element(3, 0, display() + v3(1000, 2000, 777, 3000, 4000, 888)) +
                element(4, 0, display() + struct.pack("<h", 2) + v3(0, 0, 1, 5000, 5000, 2)) +
                element(11, 0, display() + curve) + element(17, 0, display(colour=3) + text3))
    rc, out, err = run("imp_dgn", "-w", path, "3d.ksv", cwd=tmp)
    listed = objects(os.path.join(tmp, "3d"))
    check(rc == 0 and "Warning: 3D files not fully supported." in out and
          "Warning: Text Rotation set to 0, not yet supported on 3D files" in out,
          "3-D warnings: %d %s %s" % (rc, out, err))
    check(len(listed) == 4 and listed[0].startswith("poly(,2,[1,2,3,4],") and
          listed[1].startswith("poly(,2,[0,0,5,5],") and listed[2].startswith("poly(,2,[1,2,3,4],")
          and listed[3].startswith("vtext(,2,3,") and ",1,0,-0,0,255,0,0,0,[" in listed[3],
          "3-D elements, the text's rotation 0: %s" % listed)


def drawing(tmp):
    """The PostScript role's window test, style changes, clockwise arcs and closed splines, on a
    link area from (0, 100) to (100, 0) drawn on 1000 x 1000."""
    arc = (me32(0) + me32(0x80000000 | 90 * 360000) + d_double(10000) + d_double(10000) +
           me32(0) + d_double(50000) + d_double(50000))
    poles = struct.pack("<h", 3) + b"".join(me32(v) for v in (10000, 10000, 90000, 10000,
                                                                50000, 90000))
    path = os.path.join(tmp, "p.dgn")
    with open(path, "wb") as f:
        f.write(design_header() +
                line((50000, 25000), (60000, 30000), weight=2, colour=1) +
                line((-50000, 10000), (-20000, 90000), style=3, weight=7, colour=2) +
                line((-10000, 50000), (110000, 50000), weight=2, colour=3) +
                element(16, 0, display(weight=2) + arc) +
                element(24, 0, display() + bytes([0, 0, 0x40, 0, 0, 0])) +
                element(21, 0, display(weight=2) + poles) +
                # Fewer than 28 bytes after the last element end the file normally.
                bytes(10))
    rc, ps, err = run("ksmps_dgn", "postscript", "WGS84", "NUTM33", "EN", "meters", "0", "0",
                      "100", "100", "0", "1000", "1000", "96", "96", path)
    body = ps[ps.index("\nSW\n") + 4:]
    expected = ("DASH0\n2 SLW\n0.000 0.000 1.000 SC\n500 250 M\n600 300 L\nE\n"
                # The line left of the area writes nothing; the one across it is drawn with
                # only its colour, as pen and weight are unchanged.
                "1.000 0.000 0.000 SC\n-100 500 M\n1100 500 L\nE\n"
                # Start 0, sweep 90 degrees clockwise: from 270 to 360; white is divided by 256.
                "0.996 0.996 0.996 SC\nGS \n500 500 T\n0 0 100 270.000 360.000 A\nE\nGR\n"
                # A closed spline of three poles: one moveto, three curve segments.
                "0.996 0.996 0.996 SC\n500 100 M\n766 100 833 233 700 500 C\n"
                "566 766 433 766 300 500 C\n166 233 233 100 500 100 C\nE\n")
    check(rc == 0 and body == expected, "drawing: %d %r %r" % (rc, body, err))
    # An area so small that the canvas positions exceed every integer: they are clamped.
    rc, ps, err = run("ksmps_dgn", "postscript", "WGS84", "NUTM33", "EN", "meters", "0", "0",
                      "1e-300", "1e-300", "0", "1000", "1000", "96", "96", path)
    check(rc == 0 and "runtime error" not in err and
          "\n1000000000000000 1000000000000000 T\n" in ps,
          "a tiny area: %d %r" % (rc, err))


def debug_listing(tmp):
    """The -g listing of every element's decoded fields."""
    path = os.path.join(tmp, "d.dgn")
    curve = struct.pack("<h", 6) + b"".join(me32(v) for v in (
        0, 0, 500, 500, 1000, 1000, 3000, 2000, 9000, 9000, 9500, 9500))
    ellipse = d_double(2000) + d_double(1000) + me32(9000000) + d_double(5000) + d_double(6000)
    arc = (me32(4500000) + me32(0x80000000 | 18000000) + d_double(3000) + d_double(1500) +
           me32(0) + d_double(-2000) + d_double(7000))
    data = (design_header() + colour_table({4: (10, 20, 30)}) +
            element(3, 0, display() + me32(1000) + me32(2000) + me32(3000) + me32(4000)) +
            element(11, 0, display() + curve) + element(15, 0, display(colour=4) + ellipse) +
            element(16, 0, display() + arc) + text((2000, 3000), b"a(b)"))
    with open(path, "wb") as f:
        f.write(data)
    rc, out, err = run("imp_dgn", "-g", "-w", path, "d.ksv", cwd=tmp)
    check(rc == 0, "debug import: %d %s" % (rc, err))
    for name, lines in (
            ("design-file header", "uor element\n mu 10 \n su 100 \n"),
            ("colour table", "Color Table element\nscreen flag 0\nEntry 0\tr 0\tg 0\tb 0\n"),
            ("colour entry", "Entry 4\tr 10\tg 20\tb 30\nEntry 5\t"),
            ("last colour entry", "Entry 255\tr 0\tg 0\tb 0\n"),
            ("line", "Element type is 3 element level is 0\nLine element\n"),
            ("curve", "Curve element\nNumber of Points (2)\nPoint (1) x 1.000000\ty 1.000000\n"
                      "Point (2) x 3.000000\ty 2.000000\n"),
            ("ellipse", "Element type is 15 element level is 0\nEllipse element\n"
                        "ellipse origin x from file "),
            ("ellipse values", "ellipse origin x from file 5000.000000\n"
                               "ellipse origin y from file 6000.000000\n"
                               "ellipse primary from file 2000.000000\n"
                               "ellipse secondary from file 1000.000000\n"
                               "rotation 9000000\tactual 25.000000\n"
                               "primary 2\tsecondary 1\nx 5\ty 6\n"),
            ("arc", "Arc element\nsweep value 18000000 clockwise 1\norigin x -2000.000000\n"
                    "origin y 7000.000000\nprimary 3000.000000\nsecondary 1500.000000\n"
                    "rotation 0\tactual 0.000000\nstart_rot 4500000\tactual 12.5\n"
                    "sweep_rot 18000000\tactual 50\nprimary 3\tsecondary 1.5\nx -2\ty 7\n"),
            ("text", "Text element\nText Element:\n\tfont 0\tjust 0\n"
                     "len mult 1000\thgt mult 1000\trotation 0\n"
                     "Origin x 2000\ty 3000\tNr chars 4\nFields 0\tString a(b)\n")):
        check(lines in out, "debug lines of the %s: %r" % (name, lines))
    # The raw bytes of the ellipse's values come first, then the same values decoded.
    check(all(len(re.findall("^ellipse %s from file " % f, out, re.M)) == 2
              for f in ("origin x", "origin y", "primary", "secondary")),
          "each ellipse value listed twice")
    raw = out.find("ellipse origin x from file ")
    check(raw >= 0 and out.find("ellipse origin x from file 5000.000000") > raw,
          "the stored bytes are listed before their value")
    check("Ellipse element" in out[out.find("x 5\ty 6\n"):], "the ellipse's closing mark")
    listed = objects(os.path.join(tmp, "d"))
    check(len(listed) == 4 and all(o.startswith(p) for o, p in zip(listed, (
        "poly(,2,[1,2,3,4],", "poly(,2,[1,1,3,2],", "oval(,3,7,7,5,", "vtext(,2,3,"))),
          "the listing does not change the import: %s" % listed)
    # Units of any size are listed as they are stored, the most negative ones too.
    with open(path, "wb") as f:
        f.write(design_header(subunits=-2 ** 31, resolution=-2 ** 31 + 1) +
                element(3, 0, display() + me32(1) + me32(2) + me32(3) + me32(4)))
    rc, out, err = run("imp_dgn", "-g", "-w", path, "u.ksv", cwd=tmp)
    check(rc == 0 and "uor element\n mu 2147483648 \n su 2147483647 \n" in out,
          "the listing of the largest units: %d %r %s" % (rc, out[:200], err[-300:]))


# In a folder whose name holds a space and a letter outside ASCII: paths pass through as the
# bytes they are, and the programs' output is read as such (the file system's encoding).
with tempfile.TemporaryDirectory(prefix="imp_dgn ü ") as tmp:
    ogr_files(tmp)
    authored(tmp)
    conversions(tmp)
    three_d(tmp)
    drawing(tmp)
    debug_listing(tmp)
finish()
