"""What the tests of the older formats' imports share: the fixture writers and a reader of the
text records of vector datasets."""
import math
import os
import re
import sys

sys.path.insert(0, os.path.join(os.environ["KESTRUM_SOURCE_DIR"], "tests", "import"))

import make_legacy_fixtures as fixtures  # noqa: E402,F401

RECORD = re.compile(r'(\w+)\((?:"((?:[^"\\]|\\.)*)")?,(.*?)\)\.\n', re.S)


def file_writer(work):
    """A writer of the named file in work from bytes; it returns the name."""
    def write(name, data):
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
        return name
    return write


def ksv_objects(path):
    """The records of a vector data file: (kind, attribute text, the numbers after it, texts in
    double quotes after it)."""
    with open(path) as f:
        text = f.read()
    out = []
    for kind, attribute, rest in RECORD.findall(text):
        attribute = attribute.replace("\\n", "\n").replace('\\"', '"').replace("\\\\", "\\")
        strings = re.findall(r'"((?:[^"\\]|\\.)*)"', rest)
        numbers = [float(v) for v in re.findall(r'-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?',
                                                re.sub(r'"(?:[^"\\]|\\.)*"', "", rest))]
        out.append((kind, attribute, numbers, strings))
    return out


def points_of(numbers):
    """The (x, y) pairs of a poly or polygon record: count, then the pairs."""
    n = int(numbers[0])
    return [(numbers[1 + 2 * i], numbers[2 + 2 * i]) for i in range(n)]


def close(a, b, tolerance=1e-9):
    return len(a) == len(b) and all(math.isclose(x, y, rel_tol=0, abs_tol=tolerance)
                                    for x, y in zip(a, b))


def _value(text):
    """A header number, or a "d:m:s" angle in degrees."""
    text = text.strip().strip('"')
    if ":" in text:
        parts = [abs(float(p)) for p in text.split(":")]
        value = parts[0] + parts[1] / 60 + parts[2] / 3600
        return -value if text.startswith("-") else value
    return float(text)


def header_corners(path):
    """The vector extents of a header: ((x, y) top-left, (x, y) bottom-right), x first (for
    geographic corners longitude first, in degrees)."""
    with open(path) as f:
        text = f.read()
    corners = []
    for name in ("TopLeftCorner", "BottomRightCorner"):
        block = text.split(name + " Begin", 1)[1].split(name + " End", 1)[0]
        values = dict((k.strip(), v) for k, v in
                      (line.split("=", 1) for line in block.splitlines() if "=" in line))
        for x_key, y_key in (("Eastings", "Northings"), ("MetersX", "MetersY"),
                             ("Longitude", "Latitude")):
            if x_key in values:
                corners.append((_value(values[x_key]), _value(values[y_key])))
    return tuple(corners)
