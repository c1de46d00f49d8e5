#!/usr/bin/env python3
"""Writes a small ARC/INFO workstation workspace with one coverage "roads", byte by byte from the
published layout of the files, independently of the library:

    make_coverage.py WORKSPACE NAMING ORDER PRECISION [COVER]

NAMING is "ext" (".adf" names and info/arc.dir) or "plain" (no suffix, info/arcdr9); ORDER is
"big" or "little"; PRECISION is "single" or "double". The values are those the coverage tests
expect (tests/support/coverage_fixture.h).
"""
import os
import struct
import sys

ws, naming, order, precision = sys.argv[1:5]
EXT = naming == "ext"
BO = ">" if order == "big" else "<"
DBL = precision == "double"
SFX = ".adf" if EXT else ""
R = "d" if DBL else "f"
RS = 8 if DBL else 4
COVER = sys.argv[5] if len(sys.argv) > 5 else "roads"

TICS = [(1, 0.0, 0.0), (2, 100.0, 0.0), (3, 100.0, 100.0), (4, 0.0, 100.0)]
BND = (0.0, 0.0, 100.0, 100.0)
ARCS = [  # id, fnode, tnode, lpoly, rpoly, vertices
    (1, 1, 2, 2, 1, [(0, 0), (100, 0), (100, 100), (0, 100), (0, 0)]),
    (2, 3, 4, 0, 0, [(10, 10), (20, 30.5)]),
    (7, 5, 6, 0, 0, [(50.25, 60.5), (70, 80), (90, 10)]),
]
POLYGONS = [  # box, entries
    ((0, 0, 100, 100), [(-1, 0, 0)]),
    ((0, 0, 100, 100), [(1, 3, 4)]),
]
CENTROIDS = [(0.0, 0.0, []), (50.0, 50.0, [1])]
LABELS = [(1, 2, 50.0, 50.0), (2, 2, 25.5, 75.25)]
TOLS = [(1, 1, 0.002), (2, 0, 10.0)]
PRJ = b"Projection    UTM\nZone          11\nUnits         METERS\n"
TEXTS = [  # value A, placement points, leader points, height, value B, value C, text
    (1, [(10, 10), (30, 10)], [], 2.5, 0.0, 0, b"Hello"),
    (2, [(60, 60)], [(55, 55)], 0.0, 1.5, 3, b"Yo world!"),
]
# AAT: standard items and two user items (NAME text, CODE 16-bit integer).
AAT_ITEMS = [("FNODE#", 4, 5, -1, 5), ("TNODE#", 4, 5, -1, 5), ("LPOLY#", 4, 5, -1, 5),
             ("RPOLY#", 4, 5, -1, 5), ("LENGTH", 4, 12, 3, 6), ("ROADS#", 4, 5, -1, 5),
             ("ROADS-ID", 4, 5, -1, 5), ("NAME", 10, 10, -1, 2), ("CODE", 2, 5, -1, 5)]
AAT_ROWS = [
    (1, 2, 2, 1, 400.0, 1, 1, b"Ring", 11),
    (3, 4, 0, 0, 22.9, 2, 2, b"Short road", -12),
    (5, 6, 0, 0, 100.0, 3, 7, b"", 300),
]
# PAT on the polygons (AREA of record 1 negative): standard items, LANDUSE text, VAL double.
PAT_ITEMS = [("AREA", 4, 12, 3, 6), ("PERIMETER", 4, 12, 3, 6), ("ROADS#", 4, 5, -1, 5),
             ("ROADS-ID", 4, 5, -1, 5), ("LANDUSE", 8, 8, -1, 2), ("VAL", 8, 18, 5, 6)]
PAT_ROWS = [(-10000.0, 400.0, 1, 0, b"", 0.0), (10000.0, 400.0, 2, 1, b"forest", 2.75)]


def p(fmt, *values):
    return struct.pack(BO + fmt, *values)


def header(magic, kind, length_words, offset8=0):
    return p("iii", magic, kind, offset8) + bytes(12) + p("i", length_words) + bytes(72)


def write(name, data):
    with open(os.path.join(ws, COVER, name + SFX), "wb") as f:
        f.write(data)


def indexed(name, index_name, kind, records):
    body, index = b"", b""
    pos = 100
    for n, content in enumerate(records, 1):
        body += p("ii", n, len(content) // 2) + content
        index += p("ii", pos // 2, len(content) // 2)
        pos += 8 + len(content)
    write(name, header(9994, kind, (100 + len(body)) // 2) + body)
    write(index_name, header(9994, kind, (100 + len(index)) // 2) + index)


def reals(*values):
    return p(R * len(values), *values)


def text_record(t):
    value_a, place, leader, height, value_b, value_c, chars = t
    padded = chars + b" " * (-len(chars) % 4)
    if DBL:  # the layout with the counts first and the points after the text
        rec = p("iifiiiii", 0, value_a, value_b, value_c, len(place), 0, len(chars), len(leader))
        rec += bytes(120 - 40) + reals(height) + bytes(16) + padded
        for x, y in leader + place:
            rec += reals(x, y)
        return rec
    rec = p("ii", value_a, len(place))
    slots = place + [(0, 0)] * (4 - len(place))
    rec += b"".join(p("ff", x, y) for x, y in slots)
    rec += p("i", len(leader))
    slots = leader + [(0, 0)] * (3 - len(leader))
    rec += b"".join(p("ff", x, y) for x, y in slots)
    rec += p("ffii", height, value_b, value_c, len(chars)) + padded
    return rec


def item_def(name, width, output, decimals, itype, position, number):
    rec = name.encode().ljust(16)
    rec += p("hhhhhhhh", width, -1, position, 4, -1, output, decimals, itype)
    rec += p("hhhhh", 0, -1, -1, -1, -1) + b" " * 16 + bytes(16) + p("hh", -1, -1)
    rec += bytes(32) + p("hhh", -1, -1, number) + bytes(28)
    assert len(rec) == 144
    return rec


def attribute_rows(items, rows):
    out = b""
    for row in rows:
        rec = b""
        for (name, width, _, _, itype), v in zip(items, row):
            if itype == 2:
                rec += v.ljust(width)
            elif itype == 5:
                rec += p("h" if width == 2 else "i", v)
            else:
                rec += p("f" if width == 4 else "d", v)
        out += rec
    return out


def list_record(table, base, items, length, records):
    name = base.encode()
    if BO == "<":  # a little-endian list holds the name in swapped 16-bit units: "ARC" reads "RA"
        name = b"".join(name[i + 1:i + 2] + name[i:i + 1] for i in range(0, 8, 2))
    rec = table.upper().ljust(32).encode() + name
    rec += p("hh", items, length) + b" " * 16 + p("hh", 132, 0) + p("i", records)
    rec += bytes(10) + b"XX" + bytes(300)
    assert len(rec) == 380
    return rec


os.makedirs(os.path.join(ws, COVER), exist_ok=True)
os.makedirs(os.path.join(ws, "info"), exist_ok=True)

write("dbltic" if DBL else "tic", b"".join(p("i" + R + R, *t) for t in TICS))
write("dblbnd" if DBL else "bnd", reals(*BND))
indexed("arc", "arx", -1 if DBL else 1,
        [p("iiiiii", i, f, t, l, r, len(v)) + b"".join(reals(x, y) for x, y in v)
         for i, f, t, l, r, v in ARCS])
indexed("pal", "pax", 1011 if DBL else 11,
        [reals(*box) + p("i", len(e)) + b"".join(p("iii", *x) for x in e)
         for box, e in POLYGONS])
indexed("cnt", "cnx", -14 if DBL else 14,
        [reals(x, y) + p("i", len(ls)) + b"".join(p("i", n) for n in ls)
         for x, y, ls in CENTROIDS])
size = 56 if DBL else 32
labs = b"".join(p("ii", i, poly) + reals(x, y, x, y, x, y) for i, poly, x, y in LABELS)
write("lab", header(9993, -2 if DBL else 2, (100 + len(labs)) // 2, size // 2) + labs)
write("tol", b"".join(p("iif", *t) for t in TOLS))
write("prj", PRJ)
indexed("txt", "txx", -67 if DBL else 16, [text_record(t) for t in TEXTS])
write("aat", attribute_rows(AAT_ITEMS, AAT_ROWS))
write("pat", attribute_rows(PAT_ITEMS, PAT_ROWS))

tables = []
for kind, items, rows in (("AAT", AAT_ITEMS, AAT_ROWS), ("PAT", PAT_ITEMS, PAT_ROWS)):
    number = len(tables)
    base = ("ARC%04d " if EXT else "ARC%03d  ") % number
    nit = ("arc%04d.nit" if EXT else "arc%03dnit") % number
    pos, defs = 1, b""
    for k, (name, width, output, decimals, itype) in enumerate(items, 1):
        defs += item_def(name, width, output, decimals, itype, pos, k)
        pos += width
    with open(os.path.join(ws, "info", nit), "wb") as f:
        f.write(defs)
    dat = nit[:-3] + "dat" if EXT else nit[:-3] + "dat"
    with open(os.path.join(ws, "info", dat), "wb") as f:
        f.write(("../%s/%s%s" % (COVER, kind.lower(), SFX)).ljust(80).encode())
    tables.append(list_record(COVER + "." + kind, base, len(items), pos - 1, len(rows)))
with open(os.path.join(ws, "info", "arc.dir" if EXT else "arcdr9"), "wb") as f:
    f.write(b"".join(tables))
