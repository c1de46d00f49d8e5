#!/usr/bin/env python3
"""Small files of the older formats that the import programs read, written byte by byte from
the formats' published record layouts (never by the programs that read them):

    make_legacy_fixtures.py DIRECTORY

writes one file of each kind into DIRECTORY; the tests import the functions instead.
"""
import os
import sys


# ----------------------------------------------------------------------------- text vectors

def ground_truth():
    """Plane points: three with classes, one without (no object), one long line."""
    return (b"100 200 forest\n"
            b"100 200\n"
            b"0 0 water\n"
            b"10 5 urban area\n"
            b"4 9 " + b"x" * 1500 + b"\n")


def ground_truth_geographic():
    return b"150:30:00 35:15:00 water\n-33:30:00 10:90 bush\n151 -34 sand\n"


def contour_record(x, y, label, code=None):
    """A fixed-column contour record: x, y and the label in 12 columns each, a 3-column code."""
    text = "%12s%12s%12s" % (x, y, label)
    if code is not None:
        text += "%3d" % code
    return (text + "\n").encode()


def contour_lines():
    """Labels 100.0, 100 and 100.00 share a line that returns to its start (a polygon when the
    label 200 starts the next line); 200 and 201 are single lines; codes 1, 2, 4 make a closed
    line; a text line and a short numeric line are skipped."""
    return (contour_record("1.5", "1", "100.0") + contour_record("2", "2.25", "100") +
            contour_record("3", "1", "100.00") + contour_record("1.5", "1", "100.0") +
            contour_record("5", "5", "200") + contour_record("6", "6", "200") +
            b"contour export\n" + b"1 2 3\n" + b"   \t \n" +
            contour_record("7", "7", "201") + contour_record("8", "8", "201") +
            contour_record("10", "10", "300", 1) + contour_record("11", "10", "999", 2) +
            contour_record("11", "11", "999", 4) + contour_record("20", "20", "400") +
            contour_record("21", "-20", "400"))


def coded_lines():
    """Codes 6, 7, 7, 8 make one closed line of four points; code 9 is skipped; 6, 7 then the
    end of the file make an open line."""
    return (contour_record("0", "0", "a", 6) + contour_record("10", "0", "a", 7) +
            contour_record("55", "55", "a", 9) + contour_record("10", "10", "a", 7) +
            contour_record("0", "10", "a", 8) + contour_record("100", "100", "b", 6) +
            contour_record("110", "120", "b", 7))


def free_lines():
    """Two points, a delimiter, a point then a delimiter "5 abc", a number alone followed by a
    comma (a delimiter), then two points up to the end."""
    return b"10,20\n11 21\nEND\n30 40\n5 abc\n7 ,\n\t1.5e1, -2\n3 4 trailing words\n"


def wells():
    """Three well blocks: A-1 with an operator and a field, one without Y (dropped), B-2 with two
    names (the first kept) and no description; key lines before the first block are ignored."""
    return ("Operator: ORPHAN\n"
            "Well Master Block\n"
            "Common Well Name: A-1\n"
            "X Coordinate: 1000\n"
            "Y Coordinate: 2000\n"
            "Operator: ABC\n"
            "Field: North\n"
            "\n"
            "Well Master Block\n"
            "Common Well Name: LOST\n"
            "X Coordinate: 5000\n"
            "Well Master Block\n"
            "common well name  :  B-2  \n"
            "Common Well Name: B-3\n"
            "X Coordinate: -500.5\n"
            "Y Coordinate: 300\n").encode()


# ----------------------------------------------------------------------------- DLG-3

def _record(fields, width):
    """A record of fields (column, text, width): texts right-aligned in their width."""
    s = [" "] * width
    for column, text, w in fields:
        text = str(text)
        text = text.rjust(w) if w else text
        s[column:column + len(text)] = text
    return "".join(s)[:width]


def dlg_optional(line_ends=False, reference=1, zone=55, name="TEST QUAD, XX", nodes=2, lines=2):
    """A DLG-3 optional-format file (80-character records, or lines): transformation x' = x +
    1000, y' = y + 2000; `nodes` nodes, one area and `lines` lines of 4 points."""
    records = []

    def add(*fields):
        records.append(_record(fields, 80))

    def real(v):
        return "%.4f" % v

    add((0, "USGS-NMD DLG DATA - CHARACTER FORMAT - 09-29-82 VERSION", 0))
    add((0, name, 0), (41, "1982", 0), (52, "24000", 0))
    add((0, "HYPSOGRAPHY OVERLAY", 0))
    add((0, 3, 6), (6, reference, 6), (12, zone, 6), (18, 2, 6),
        (24, "0.25000000000D+01", 18), (42, 4, 6), (48, 0, 6), (54, 4, 6), (60, 1, 6))
    params = [6378206.4, 0.00676866, 29030000, 45030000, -96000000, 23000000, 0.0, 0.0]
    params += [0.0] * (15 - len(params))
    for r in range(5):
        add(*[(24 * i, "%.6f" % params[3 * r + i], 24) for i in range(3)])
    add((0, "0.10000000000D+01", 18), (18, "0.0", 18), (36, "0.1D+04", 18), (54, "2000.0", 18))
    corners = [("SW", 500000, 6000000), ("NW", 500000, 6010000), ("NE", 510000, 6010000),
               ("SE", 510000, 6000000)]
    for label, x, y in corners:
        add((0, label, 0), (6, "45.0", 12), (18, "-120.0", 18), (36, "%.1f" % x, 12),
            (48, "%.1f" % y, 12))
    add((0, "HYPSOGRAPHY", 0), (20, 20, 4), (24, nodes, 6), (30, nodes, 6), (40, 1, 6),
        (46, 1, 6), (56, lines, 6), (62, lines, 6))
    for n in range(nodes):
        add((0, "N", 0), (1, 700 + n, 5), (6, real(10 + n), 12), (18, real(20 + n), 12),
            (36, 0, 6), (48, 0, 6))
    add((0, "A", 0), (1, 1, 5), (6, real(5), 12), (18, real(5), 12), (36, 0, 6), (42, 0, 6),
        (48, 0, 6))
    for k in range(lines):
        add((0, "L", 0), (1, 5 + k, 5), (6, 700, 6), (12, 700, 6), (18, 1, 6), (24, 2, 6),
            (42, 4, 6), (48, 0, 6))
        pts = [(i + k, 3 * i) for i in range(4)]
        for i in range(0, 4, 3):
            add(*sum([[(24 * j, real(x), 12), (24 * j + 12, real(y), 12)]
                      for j, (x, y) in enumerate(pts[i:i + 3])], []))
    add((0, "E", 0))
    if line_ends:
        return "".join(r.rstrip() + "\n" for r in records).encode()
    return "".join(records).encode()


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {
        "ground_truth.txt": ground_truth(), "ground_truth_ll.txt": ground_truth_geographic(),
        "contours.txt": contour_lines(), "coded.txt": coded_lines(), "free.txt": free_lines(),
        "wells.txt": wells(), "optional.dlg": dlg_optional(),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
