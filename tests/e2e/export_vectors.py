"""The vector exports against OGR and the written examples: exp_dxflayers writes the chosen layers
(ogrinfo's Layer field) with closed polygons, exp_shape the points, lines and polygons with their
vertices, Z and attribute texts, both at the objects' places (y turned upwards for a raw
dataset), exp_arccover a coverage that GDAL's AVCBin driver reads with the dataset's lines and
that a second export replaces, exp_arcgenerate and exp_pointtext their text byte for byte."""
import os

from osgeo import ogr

from export_support import check, finish, run, workdir
from import_support import converse

ogr.UseExceptions()

HEADER = """DatasetHeader Begin
\tVersion\t\t= "7.1"
\tDataSetType\t= None
\tDataType\t= Vector
\tByteOrder\t= LSBFirst
\tCoordinateSpace Begin
\t\tDatum\t\t= "WGS84"
\t\tProjection\t= "SUTM55"
\t\tCoordinateType\t= EN
\tCoordinateSpace End
\tVectorInfo Begin
\t\tType\t\t= KSVEC
\t\tFileFormat\t= ASCII
\t\tExtents Begin
\t\t\tTopLeftCorner Begin
\t\t\t\tEastings\t= 0
\t\t\t\tNorthings\t= 100
\t\t\tTopLeftCorner End
\t\t\tBottomRightCorner Begin
\t\t\t\tEastings\t= 100
\t\t\t\tNorthings\t= 0
\t\t\tBottomRightCorner End
\t\tExtents End
\tVectorInfo End
DatasetHeader End
"""


# A raw header over the same extents: y grows downwards from 0 at the top to 100 at the bottom.
RAW_HEADER = HEADER.replace('"WGS84"', '"RAW"').replace('"SUTM55"', '"RAW"').replace(
    "= EN", "= RAW").replace("Eastings", "MetersX").replace(
    "Northings\t= 100", "Northings\t= top").replace("Northings\t= 0", "Northings\t= 100").replace(
    "Northings\t= top", "Northings\t= 0").replace("Northings", "MetersY")


def dataset(work, stem, objects, header=HEADER):
    with open(os.path.join(work, stem + ".ksv"), "w") as f:
        f.write(header)
    with open(os.path.join(work, stem), "w") as f:
        f.write("".join(line + "\n" for line in objects))
    return os.path.join(work, stem + ".ksv")


def line(attrib, points, polygon=False):
    coords = ",".join("%g,%g" % p for p in points)
    kind = "polygon" if polygon else "poly"
    return '%s("%s",%d,[%s],0,1,0,0,0,0,-1,-1,-1,0).' % (kind, attrib, len(points), coords)


def dxf(work):
    square = [(10, 10), (20, 10), (20, 20), (10, 20)]
    objects = [line("Roads", [(0, 0), (5, 5)]), line("rivers", [(1, 1), (2, 2)]),
               line("ROADS", square, polygon=True), line("Rail", [(3, 3), (4, 4), (6, 3)]),
               'point(,50,50,1,-1,-1,-1,0).']
    ksv = dataset(work, "layers", objects)
    for answer, expected in (("1,3", {"Roads", "ROADS", "Rail", "0KSM"}),
                             ("0", {"Roads", "rivers", "ROADS", "Rail", "0KSM"})):
        out = os.path.join(work, "layers_%s.dxf" % answer.replace(",", "_"))
        status, said, err = converse("exp_dxflayers", ["-x", ksv, out], work,
                                     [("Select The Layers", answer + "\n")])
        if not check(status == 0, "exp_dxflayers %s: status %d %s %s" % (answer, status, said,
                                                                          err)):
            continue
        # Roads (with ROADS), rivers, Rail and the empty name of the point without a text.
        listed = [l.split(":")[0].strip() for l in said.splitlines() if ":        " in l]
        check(listed == ["1", "2", "3", "4"], "exp_dxflayers: layers listed %s" % listed)
        source = ogr.Open(out)
        layer = source.GetLayer(0)
        found = {}
        for feature in layer:
            found[feature.GetField("Layer")] = feature.GetGeometryRef().GetPointCount()
        check(set(found) == expected, "exp_dxflayers %s: layers %s" % (answer, sorted(found)))
        check(found.get("ROADS") == 5, "exp_dxflayers: the 4-point polygon has %s vertices" %
              found.get("ROADS"))


def arccover(work):
    objects = [line("", [(0, 0), (50, 50)]), line("", [(50, 50), (90, 10), (99, 1)]),
               line("", [(5, 80), (30, 70)])]
    ksv = dataset(work, "arcs", objects)
    cover = os.path.join(work, "ws", "roads")
    os.mkdir(os.path.join(work, "ws"))
    for attempt in range(2):
        status, said, err = run("exp_arccover", ["-o", "wrong", "-p", "single", ksv, cover], work)
        if not check(status == 0, "exp_arccover (%d): status %d %s %s" % (attempt, status, said,
                                                                          err)):
            return
        source = ogr.Open(cover)
        arcs = source.GetLayerByName("ARC")
        check(arcs is not None and arcs.GetFeatureCount() == len(objects),
              "exp_arccover (%d): %s arcs" % (attempt, arcs and arcs.GetFeatureCount()))
        source = arcs = None
        check(sorted(os.listdir(os.path.join(work, "ws"))) in (["info", "roads"], ["roads"]),
              "exp_arccover: workspace holds %s" % os.listdir(os.path.join(work, "ws")))
        objects.append(line("", [(1, 2), (3, 4)]))
        ksv = dataset(work, "arcs", objects)


def texts(work):
    ksv = dataset(work, "shapes", [line("", [(0, 0), (1, 0), (1, 1), (0, 0)], polygon=True),
                                   'point(,50,50,1,-1,-1,-1,0).'])
    out = os.path.join(work, "vertices.txt")
    status, said, err = run("exp_pointtext", [ksv, out], work)
    with open(out) as f:
        text = f.read()
    expected = ("       0.000       0.000              6    1\n"
                "       1.000       0.000              7    1\n"
                "       1.000       1.000              7    1\n"
                "       0.000       0.000              8    1\n")
    check(status == 0 and text == expected and all(len(l) == 44 for l in text.splitlines()),
          "exp_pointtext: status %d %r %s" % (status, text, err))
    ksv = dataset(work, "open", [line("", [(0, 0), (1, 0), (1, 1)], polygon=True),
                                 line("", [(7, 7)])])
    out = os.path.join(work, "generate.txt")
    status, said, err = run("exp_arcgenerate", [ksv, out], work)
    with open(out) as f:
        text = f.read()
    expected = ("1\n 0.000000, 0.000000\n 1.000000, 0.000000\n 1.000000, 1.000000\n"
                " 0.000000, 0.000000\nEND\nEND\n")
    check(status == 0 and text == expected, "exp_arcgenerate: status %d %r %s" % (status, text,
                                                                                  err))


def shapes(work):
    ksv = dataset(work, "features", [
        'point("10",1,2,1,-1,-1,-1,0).', 'point(,3,4,1,-1,-1,-1,0).',
        'point("30",5,6,1,-1,-1,-1,0).', line("river", [(0, 0), (5, 5), (9, 1)]),
        line("lake", [(10, 10), (20, 10), (20, 20), (10, 20)], polygon=True),
        'box(,10,20,30,5,1,2,0,0,255,0,0).', 'oval(,0,10,10,0,0,1.5,2,10,20,30,0).'])
    status, said, err = run("exp_shape", [ksv, os.path.join(work, "out.shp")], work)
    if not check(status == 0, "exp_shape: status %d %s %s" % (status, said, err)):
        return
    expected = {"out_points": [(1, "10", 10.0), (1, "", 10.0), (1, "30", 30.0)],
                "out_arcs": [(3, "river", None)],
                "out_polygons": [(5, "lake", None), (5, "", None)]}
    for name, features in expected.items():
        source = ogr.Open(os.path.join(work, name + ".shp"))
        got = []
        for feature in source.GetLayer(0):
            g = feature.GetGeometryRef()
            if g.GetGeometryName() == "POLYGON":
                g = g.GetGeometryRef(0)
            z = g.GetGeometryRef(0).GetZ() if g.GetGeometryName() == "MULTIPOINT" else None
            count = g.GetGeometryCount() if z is not None else g.GetPointCount()
            got.append((count, feature.GetField("KSV_Attr") or "", z))
        source = None
        check(got == features, "exp_shape %s: %s, expected %s" % (name, got, features))
    # A pair that cannot be made fails the export, and the pairs made before it go.
    os.mkdir(os.path.join(work, "bad_polygons.shp"))
    status, _, err = run("exp_shape", [ksv, os.path.join(work, "bad.shp")], work)
    left = sorted(n for n in os.listdir(work) if n.startswith("bad_") and n != "bad_polygons.shp")
    check(status == 1 and "Could not open output shape file" in err and left == [],
          "exp_shape with a polygon file it cannot make: status %d %r, left %s" % (status, err,
                                                                                    left))


def places(work):
    """Where exp_shape and exp_dxflayers put a line, a polygon, a box and a point, as OGR reads
    them: at their own coordinates, and for a raw dataset with y turned upwards (100 - y). A
    closed ring is taken as its set of corners (a raw box starts at its other corner)."""
    def form(points):
        return sorted(set(points)) + ["closed"] if len(points) > 2 and points[0] == points[-1] \
            else points

    objects = [line("r", [(10, 20), (30, 40), (50, 25)]),
               line("p", [(1, 2), (3, 2), (3, 5)], polygon=True),
               'box(,10,20,30,5,1,2,0,0,255,0,0).', 'point("7",60,70,1,-1,-1,-1,0).']
    shapes = [[(10, 20), (30, 40), (50, 25)], [(1, 2), (3, 2), (3, 5), (1, 2)],
              [(10, 20), (30, 20), (30, 5), (10, 5), (10, 20)], [(60, 70)]]
    for space, header, y in (("EN", HEADER, lambda v: v), ("RAW", RAW_HEADER, lambda v: 100 - v)):
        ksv = dataset(work, "placed_" + space, objects, header)
        expected = sorted(form([(float(a), float(y(b))) for a, b in points]) for points in shapes)
        outputs = {"exp_dxflayers": ["placed_%s.dxf" % space],
                   "exp_shape": ["placed_%s_%s.shp" % (space, kind)
                                 for kind in ("arcs", "polygons", "points")]}
        for program, names in outputs.items():
            status, said, err = converse(program, ["-x", ksv, os.path.join(
                work, "placed_%s.%s" % (space, "dxf" if program == "exp_dxflayers" else "shp"))],
                work, [("Select The Layers", "0\n")] if program == "exp_dxflayers" else [])
            got = []
            for name in names:
                source = ogr.Open(os.path.join(work, name))
                for feature in source.GetLayer(0):
                    g = feature.GetGeometryRef()
                    g = g.GetGeometryRef(0) if g.GetGeometryName() in ("POLYGON",
                                                                      "MULTIPOINT") else g
                    got.append(form([(g.GetX(i), g.GetY(i)) for i in range(g.GetPointCount())]))
                source = None
            check(status == 0 and sorted(got) == expected, "%s %s: status %d, places %s" %
                  (program, space, status, sorted(got)))


def main():
    work = workdir()
    dxf(work)
    places(work)
    shapes(work)
    arccover(work)
    texts(work)
    finish()


if __name__ == "__main__":
    main()
