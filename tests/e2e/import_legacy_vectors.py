"""The vector imports: ground-truth points, the three ASCII line forms and Landmark wells give the
objects their rules make; a DLG-3 file its nodes and lines in its UTM zone; an ARC/INFO coverage
one line per arc that OGR lists, labelled with the named field; malformed input ends with 1 and
leaves nothing."""
import math
import os
import subprocess
import sys

from import_support import (check, converse, finish, header_text, header_value, random_bytes,
                            run, tape_installation, workdir)
from legacy_support import (close, file_writer, fixtures, header_corners, ksv_objects,
                            points_of)

work = workdir()
write = file_writer(work)


def imported(program, source, stem, args=(), stdin=None):
    """Runs an import that must succeed; its objects."""
    status, out, err = run(program, list(args) + [source, stem + ".ksv"], work, stdin=stdin)
    if not check(status == 0 and os.path.exists(os.path.join(work, stem)),
                 "%s %s: status %d: %s %s" % (program, source, status, out, err)):
        return []
    return ksv_objects(os.path.join(work, stem))


def kinds(objects):
    return [o[0] for o in objects]


def ground_truth():
    objects = imported("imp_groundtruth", write("gt.txt", fixtures.ground_truth()), "gt",
                       ["-D", "AGD66", "-P", "TMAMG55"])
    check(kinds(objects) == ["point"] * 4, "ground truth: four points, not %s" % kinds(objects))
    check([o[1] for o in objects] == ["forest", "water", "urban area", "x" * 1500],
          "ground truth: classes %s" % [o[1][:20] for o in objects])
    check([o[2][:2] for o in objects] == [[100, 200], [0, 0], [10, 5], [4, 9]],
          "ground truth: positions %s" % [o[2][:2] for o in objects])
    check(header_corners(os.path.join(work, "gt.ksv")) == ((0, 200), (100, 0)),
          "ground truth: extents %s" % (header_corners(os.path.join(work, "gt.ksv")),))

    objects = imported("imp_groundtruth2", write("gt2.txt", fixtures.ground_truth_geographic()),
                       "gt2")
    expected = [(150.5, 35.25), (-33.5, 10.5), (151, -34)]
    check(len(objects) == 3 and all(
        close(o[2][:2], [math.radians(x), math.radians(y)], 1e-9)
        for o, (x, y) in zip(objects, expected)),
        "geographic ground truth: radians of %s, not %s" % (expected, [o[2][:2] for o in objects]))
    text = header_text(os.path.join(work, "gt2.ksv"))
    check(header_value(text, "CoordinateType") == "LL" and header_value(text, "Datum") == "AGD66"
          and header_value(text, "Projection") == "TMAMG54",
          "geographic ground truth: LL, AGD66, TMAMG54 in\n%s" % text)
    (x1, y1), (x2, y2) = header_corners(os.path.join(work, "gt2.ksv"))
    check(close([x1, y1, x2, y2], [-33.5, 35.25, 151, -34], 1e-4),
          "geographic ground truth: extents %s" % ([x1, y1, x2, y2],))


def lines():
    # imp_asciiline: labels of one value share a line closed by its return to the start; codes
    # 1, 2, 4 close a line; after it, a new label starts one.
    objects = imported("imp_asciiline", write("contours.txt", fixtures.contour_lines()), "cl",
                       ["-D", "AGD66", "-P", "TMAMG55"])
    check(kinds(objects) == ["polygon", "poly", "poly", "polygon", "poly"],
          "contour lines: %s" % kinds(objects))
    check([o[1] for o in objects] == ["100.0", "200", "201", "300", "400"],
          "contour lines: labels %s" % [o[1] for o in objects])
    # The old record layout the header's version asks for repeats a polygon's first point.
    shapes = [points_of(o[2]) for o in objects]
    check(shapes[:1] == [[(1.5, 1), (2, 2.25), (3, 1), (1.5, 1), (1.5, 1)]] and
          shapes[3] == [(10, 10), (11, 10), (11, 11), (10, 10)] and
          shapes[4] == [(20, 20), (21, -20)], "contour lines: points %s" % shapes)
    check(header_corners(os.path.join(work, "cl.ksv")) == ((1.5, 20), (21, -20)),
          "contour lines: EN extents %s" % (header_corners(os.path.join(work, "cl.ksv")),))
    check(header_value(header_text(os.path.join(work, "cl.ksv")), "Version") == "4.1",
          "contour lines: version 4.1")

    objects = imported("imp_asciiline3", write("coded.txt", fixtures.coded_lines()), "c3")
    check(kinds(objects) == ["polygon", "poly"] and
          [points_of(o[2]) for o in objects] ==
          [[(0, 0), (10, 0), (10, 10), (0, 10), (0, 0)], [(100, 100), (110, 120)]],
          "coded lines: %s" % objects)
    check(header_corners(os.path.join(work, "c3.ksv")) == ((0, 0), (110, 120)),
          "coded lines: RAW extents %s" % (header_corners(os.path.join(work, "c3.ksv")),))

    # imp_asciiline2: the line of the one point (30, 40) is refused by the record writer, which
    # writes no line of fewer than two points; its point still counts in the extents.
    objects = imported("imp_asciiline2", write("free.txt", fixtures.free_lines()), "fl")
    check(kinds(objects) == ["poly", "poly"] and
          [points_of(o[2]) for o in objects] == [[(10, 20), (11, 21)], [(15, -2), (3, 4)]],
          "free lines: %s" % objects)
    check(header_corners(os.path.join(work, "fl.ksv")) == ((3, -2), (30, 40)),
          "free lines: extents %s" % (header_corners(os.path.join(work, "fl.ksv")),))
    check(header_value(header_text(os.path.join(work, "fl.ksv")), "Description") ==
          "Obtained from an ASCII Line file", "free lines: description")


def wells():
    write("wells.txt", fixtures.wells())
    for answers, diameter, warned in (([], 1000, False),
                                      ([("Default: 1000m", "y\n"), ("eg 1000.0", "-5\n")], 1000,
                                       True),
                                      ([("Default: 1000m", "y\n"), ("eg 1000.0", "2000\n")], 2000,
                                       False)):
        stem = "wells_%d_%d" % (diameter, warned)
        if answers:
            status, out, err = converse("imp_landmark", ["wells.txt", stem + ".ksv"], work,
                                        answers)
        else:
            status, out, err = run("imp_landmark", ["wells.txt", stem + ".ksv"], work, stdin="")
        if not check(status == 0, "imp_landmark %s: %d %s %s" % (answers, status, out, err)):
            continue
        check(("Well size (-5.000000) not valid; Setting to 1000.000000" in err) == warned,
              "imp_landmark: warning for -5: %s" % err)
        objects = ksv_objects(os.path.join(work, stem))
        h = diameter / 2
        check(kinds(objects) == ["oval", "vtext", "oval", "vtext"],
              "wells: %s" % kinds(objects))
        if len(objects) != 4:
            continue
        check(objects[0][1] == " Operator: ABC\n Field: North" and objects[2][1] == "",
              "wells: descriptions %r %r" % (objects[0][1], objects[2][1]))
        check(objects[0][2][:4] == [1000 - h, 2000 + h, 1000 + h, 2000 - h] and
              objects[2][2][:4] == [-500.5 - h, 300 + h, -500.5 + h, 300 - h],
              "wells: circles %s" % [o[2][:4] for o in objects])
        check(objects[1][2][:2] == [1000 + h, 2000 - h] and objects[1][3] == ["A-1"] and
              objects[3][3] == ["B-2"] and objects[1][2][3] == diameter * 0.67,
              "wells: names %s" % objects[1::2])
        check(header_corners(os.path.join(work, stem + ".ksv")) ==
              ((-500.5 - h, 300 - h), (5000 + h, 2000 + h)),
              "wells: extents %s" % (header_corners(os.path.join(work, stem + ".ksv")),))


def dlg():
    for name, line_ends, source in (("opt.dlg", False, "OPTIONAL Format"),
                                    ("opt2.dlg", True, "OPTIONAL Type 2 Format")):
        write(name, fixtures.dlg_optional(line_ends=line_ends, nodes=3, lines=2))
        stem = name.split(".")[0]
        status, out, err = run("imp_dlg", [name, stem + ".ksv"], work)
        check(status == 0 and "Source: DLG-3 %s\n" % source in out,
              "imp_dlg %s: %d %s %s" % (name, status, out, err))
        text = header_text(os.path.join(work, stem + ".ksv"))
        check(header_value(text, "Projection") == "NUTM55" and header_value(text, "Datum") ==
              "NAD27", "imp_dlg: NUTM55 and NAD27 in\n%s" % text)
        objects = ksv_objects(os.path.join(work, stem))
        check(kinds(objects) == ["point"] * 3 + ["poly"] * 2, "imp_dlg: %s" % kinds(objects))
        check([o[2][:2] for o in objects[:3]] == [[1010, 2020], [1011, 2021], [1012, 2022]] and
              [points_of(o[2]) for o in objects[3:]] ==
              [[(1000 + i + k, 2000 + 3 * i) for i in range(4)] for k in range(2)],
              "imp_dlg: coordinates %s" % objects)
        check(header_corners(os.path.join(work, stem + ".ksv")) ==
              ((500000, 6010000), (510000, 6000000)), "imp_dlg: control-point extents")
    write("alb.dlg", fixtures.dlg_optional(reference=3, zone=9999, name="HAWAII ISLAND"))
    status, out, err = run("imp_dlg", ["-t", "alb.dlg"], work)
    check(status == 0 and "  45:30:0 degrees (%.12f\tradians)" % math.radians(45.5) in out and
          not os.path.exists(os.path.join(work, "alb")),
          "imp_dlg -t on an Albers file: %d\n%s%s" % (status, out, err))
    status, out, err = run("imp_dlg", ["alb.dlg", "alb.ksv"], work)
    check(header_value(header_text(os.path.join(work, "alb.ksv")), "Projection") == "ALDLGHAW",
          "imp_dlg: Hawaii Albers projection")
    whole = fixtures.dlg_optional()
    for what, content in (("cut", whole[:300]), ("random", random_bytes())):
        write("bad_%s.dlg" % what, content)
        status, out, err = run("imp_dlg", ["bad_%s.dlg" % what, "bad_%s.ksv" % what], work)
        check(status == 1 and "Problem in initial read of dlg file" in out + err and
              not os.path.exists(os.path.join(work, "bad_%s.ksv" % what)),
              "imp_dlg on a %s file: %d %s %s" % (what, status, out, err))


def ogr_arcs(cover):
    """(NAME, vertices) of each ARC feature that ogrinfo lists."""
    report = subprocess.run(["ogrinfo", "-al", "-q", cover], capture_output=True, text=True,
                            check=True).stdout
    arcs = []
    for block in report.split("OGRFeature(ARC)")[1:]:
        name = block.split("NAME (String) =", 1)[1].split("\n", 1)[0].strip()
        coordinates = block.split("LINESTRING (", 1)[1].split(")", 1)[0]
        arcs.append((name, [tuple(float(v) for v in p.split()) for p in coordinates.split(",")]))
    return arcs


def arc_cover():
    maker = os.path.join(os.environ["KESTRUM_SOURCE_DIR"], "tests", "support", "make_coverage.py")
    subprocess.run([sys.executable, maker, os.path.join(work, "ws"), "plain", "big", "single"],
                   check=True, capture_output=True)
    objects = imported("imp_arccover", "ws/roads", "arcs", ["-m", "arcs", "-a", "NAME"])
    lines = [(o[1], points_of(o[2])) for o in objects if o[0] == "poly"]
    reference = ogr_arcs(os.path.join(work, "ws", "roads"))
    check(len(reference) == 3 and lines == reference,
          "imp_arccover: arcs %s, OGR %s" % (lines, reference))
    status, out, err = run("imp_arccover", ["-m", "arcs", "-a", "NOPE", "ws/roads", "nope.ksv"],
                           work)
    check(status == 1 and "output field name 'NOPE' does not exist" in err and
          not os.path.exists(os.path.join(work, "nope.ksv")) and
          not os.path.exists(os.path.join(work, "nope")),
          "imp_arccover -a NOPE: %d %s %s" % (status, out, err))
    # No field named: the polygon table's fields are listed and the answer picks one.
    status, out, err = converse("imp_arccover", ["-m", "BOTH", "ws/roads", "both.ksv"], work,
                                [("attribute value", "5\n")])
    objects = ksv_objects(os.path.join(work, "both")) if status == 0 else []
    check(status == 0 and "  5. 'LANDUSE'" in out and
          [o[1] for o in objects if o[0] == "polygon"] == ["forest"],
          "imp_arccover asking for the field: %d %s %s %s" % (status, out, err, objects))
    status, out, err = run("imp_arccover", ["ws/roads", "none.ksv"], work, stdin="")
    check(status == 1 and "answer out of range" in err and
          not os.path.exists(os.path.join(work, "none.ksv")),
          "imp_arccover without an answer: %d %s %s" % (status, out, err))


def same_header(a, b):
    """Two headers equal but for their names and times."""
    def kept(path):
        return [line for line in header_text(os.path.join(work, path)).splitlines()
                if line.split("=")[0].strip() not in ("Name", "LastUpdated", "SenseDate")]
    return kept(a) == kept(b)


def as2482():
    write("as.txt", fixtures.as2482_text())
    write("as.dat", fixtures.as2482_fixed())
    text_objects = imported("imp_as2482", "as.txt", "as_text")
    fixed_objects = imported("imp_as2482", "as.dat", "as_fixed")
    check(read_bytes("as_text") == read_bytes("as_fixed") and
          same_header("as_text.ksv", "as_fixed.ksv"),
          "imp_as2482: text and length framing give the same dataset")
    check(kinds(text_objects) == ["poly", "text", "poly", "text"],
          "imp_as2482: %s" % kinds(text_objects))
    if len(text_objects) == 4:
        check(close(points_of(text_objects[0][2])[0] + points_of(text_objects[0][2])[1],
                    (12345.67, 76543.21, 1, 2)) and
              text_objects[1][2][:2] == [50, 6] and text_objects[1][3] == ["HELLO"] and
              len(text_objects[3][3][0]) == 254,
              "imp_as2482: scaled tuples, a bad tuple dropped, annotations %s" % text_objects)
    text = header_text(os.path.join(work, "as_text.ksv"))
    check(header_value(text, "Projection") == "TMAMG55" and header_value(text, "Datum") == "AGD66"
          and header_value(text, "CoordinateType") == "EN" and
          header_corners(os.path.join(work, "as_text.ksv")) == ((1, 76543.21), (12345.67, 1)),
          "imp_as2482: AMG zone and EN extents in\n%s" % text)
    # Each text record's length as read, line end counted, and its first 70 characters.
    first = fixtures.as2482_records()[0]
    status, out, err = run("imp_as2482", ["-v", "-v", "-v", "as.txt", "as_loud.ksv"], work)
    check(status == 0 and "Record len from fgets = %d\n%s\n" % (len(first) + 1, first[:70])
          in out + err, "imp_as2482 -v -v -v on text records: %d %s %s" % (status, out, err))
    # imp_as2482b: the same records one a read from a tape, and framed by lengths on disk.
    env = tape_installation(work, {"AsTape": [r.encode() for r in fixtures.as2482_records()] +
                                   [None]})
    status, out, err = run("imp_as2482b", ["AsTape", "as_tape.ksv"], work, env=env)
    check(status == 0, "imp_as2482b on a tape: %d %s %s" % (status, out, err))
    status, out, err = run("imp_as2482b", ["as.dat", "as_disk.ksv"], work)
    check(status == 0 and read_bytes("as_tape") == read_bytes("as_disk") and
          read_bytes("as_disk") and same_header("as_tape.ksv", "as_disk.ksv") and
          header_value(header_text(os.path.join(work, "as_disk.ksv")), "Type") == "KSS",
          "imp_as2482b: tape and disk give the same old-format dataset: %d %s" % (status, err))
    whole = fixtures.as2482_fixed()
    records = fixtures.as2482_records()
    bad_segment = "".join("%04d" % (len(r) + 4) + r for r in
                          [records[0], records[1].replace("0048L ", "0248L ")]).encode()
    for what, content in (("cut", whole[:len(whole) - 40]), ("random", random_bytes(3000)),
                          ("claim", b"9999" + whole[4:]), ("segment", bad_segment)):
        for program in ("imp_as2482", "imp_as2482b"):
            name = write("bad_%s.as" % what, content)
            stem = "bad_%s_%s" % (program, what)
            status, out, err = run(program, [name, stem + ".ksv"], work)
            check(status == 1 and (out + err).strip() and
                  not os.path.exists(os.path.join(work, stem + ".ksv")) and
                  not os.path.exists(os.path.join(work, stem)),
                  "%s on a %s file: %d %s %s" % (program, what, status, out, err))


def read_bytes(name):
    path = os.path.join(work, name)
    return open(path, "rb").read() if os.path.exists(path) else None


def hostile_text():
    """Random bytes and cut files through the text readers: no sanitizer report, and a status
    of 0 or 1 with nothing half written."""
    write("random.txt", random_bytes(20000, seed=3))
    for program in ("imp_groundtruth", "imp_groundtruth2", "imp_asciiline", "imp_asciiline2",
                    "imp_asciiline3", "imp_landmark"):
        status, out, err = run(program, ["random.txt", "r_%s.ksv" % program], work, stdin="")
        check(status in (0, 1), "%s on random bytes: %d %s" % (program, status, err))
    status, out, err = run("imp_groundtruth", ["missing.txt", "m.ksv"], work)
    check(status == 1 and "Unable to open the ASCII point data file" in err and
          not os.path.exists(os.path.join(work, "m.ksv")) and
          not os.path.exists(os.path.join(work, "m")),
          "imp_groundtruth on a missing file: %d %s" % (status, err))
    status, out, err = run("imp_groundtruth", ["gt.txt", "gt.ksv"], work)
    check(status == 1 and "already exists" in err, "imp_groundtruth over its output without -w")


def unknown_switch():
    """A switch that is not one ends the program with its usage and 1, also when its output goes
    to /dev/null."""
    with open(os.devnull, "w") as null:
        r = subprocess.run([os.path.join(os.environ["KESTRUM_BIN"], "imp_bil"), "-zzz"],
                           stdout=null, stderr=subprocess.PIPE)
    check(r.returncode == 1 and b"Sanitizer" not in r.stderr,
          "imp_bil -zzz: status %d %s" % (r.returncode, r.stderr))


ground_truth()
lines()
wells()
dlg()
arc_cover()
as2482()
hostile_text()
unknown_switch()
finish()
