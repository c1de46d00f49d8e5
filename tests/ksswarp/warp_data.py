"""Fixtures of the rectification tests: raw scans with control points from known maps, UTM
datasets, a frame photograph rendered through a camera of known orientation, and ENVI twins of
the data files so that GDAL reads the same cells. Everything is deterministic."""

import math
import os
import re
import subprocess
import sys

import numpy as np

CELL_TYPES = {
    np.dtype("uint8"): "Unsigned8BitInteger",
    np.dtype("uint16"): "Unsigned16BitInteger",
    np.dtype("int16"): "Signed16BitInteger",
    np.dtype("float32"): "IEEE4ByteReal",
    np.dtype("float64"): "IEEE8ByteReal",
}
ENVI_TYPES = {np.dtype("uint8"): 1, np.dtype("int16"): 2, np.dtype("uint16"): 12,
              np.dtype("float32"): 4, np.dtype("float64"): 5}


def space_block(datum, projection, ctype, indent, rotation_deg=0.0):
    t = "\t" * indent
    lines = [f"{t}CoordinateSpace Begin", f'{t}\tDatum\t= "{datum}"',
             f'{t}\tProjection\t= "{projection}"', f"{t}\tCoordinateType\t= {ctype}"]
    if rotation_deg:
        lines.append(f"{t}\tRotation\t= {dms_text(rotation_deg)}")
    lines.append(f"{t}CoordinateSpace End")
    return "\n".join(lines)


def dms_text(degrees):
    """Degrees as deg:min:sec with a sign, as a header holds a latitude or longitude."""
    sign = "-" if degrees < 0 else ""
    seconds = round(abs(degrees) * 3600, 6)
    return f"{sign}{int(seconds // 3600)}:{int(seconds % 3600 // 60)}:{seconds % 60:.6f}"


def point_block(name, x, y, ctype, indent):
    """A point: raw metres, eastings and northings, or longitude and latitude in degrees."""
    t = "\t" * indent
    if ctype == "LL":
        return (f"{t}{name} Begin\n{t}\tLatitude\t= {dms_text(y)}\n"
                f"{t}\tLongitude\t= {dms_text(x)}\n{t}{name} End")
    keys = {"RAW": ("MetersX", "MetersY"), "EN": ("Eastings", "Northings")}[ctype]
    return (f"{t}{name} Begin\n{t}\t{keys[0]}\t= {x!r}\n{t}\t{keys[1]}\t= {y!r}\n{t}{name} End")


def write_dataset(path, data, datum="RAW", projection="RAW", ctype="RAW", cell=(1.0, 1.0),
                  origin=None, rotation_deg=0.0, null=None, warp="", sensor="", envi=True):
    """Writes path (a ".kss" header) and its data file (bands, lines, cells) as native raw
    little-endian data, with an ENVI header of the data file for GDAL."""
    if data.ndim == 2:
        data = data[np.newaxis]
    bands, lines, cells = data.shape
    data_file = path[:-4]
    data.astype(data.dtype.newbyteorder("<")).transpose(1, 0, 2).tofile(data_file)
    body = ["DatasetHeader Begin", '\tVersion\t= "7.1"', "\tDataSetType\t= KSStorage",
            "\tDataType\t= Raster", "\tByteOrder\t= LSBFirst",
            space_block(datum, projection, ctype, 1, rotation_deg), "\tRasterInfo Begin",
            f"\t\tCellType\t= {CELL_TYPES[data.dtype]}"]
    if null is not None:
        body.append(f"\t\tNullCellValue\t= {null!r}")
    body += ["\t\tCellInfo Begin", f"\t\t\tXdimension\t= {cell[0]!r}",
             f"\t\t\tYdimension\t= {cell[1]!r}", "\t\tCellInfo End",
             f"\t\tNrOfLines\t= {lines}", f"\t\tNrOfCellsPerLine\t= {cells}"]
    if origin is not None:
        body.append(point_block("RegistrationCoord", origin[0], origin[1], ctype, 2))
    body.append(f"\t\tNrOfBands\t= {bands}")
    if sensor:
        body.append(sensor)
    if warp:
        body.append(warp)
    body += ["\tRasterInfo End", "DatasetHeader End", ""]
    with open(path, "w") as f:
        f.write("\n".join(body))
    if envi:
        write_envi_header(data_file, data)
    return path


def write_envi_header(data_file, data, origin=None, cell=None, utm_zone=None):
    bands, lines, cells = data.shape
    text = ["ENVI", f"samples = {cells}", f"lines = {lines}", f"bands = {bands}",
            "header offset = 0", "file type = ENVI Standard",
            f"data type = {ENVI_TYPES[data.dtype]}", "interleave = bil", "byte order = 0"]
    if origin is not None and utm_zone is not None:
        text.append(f"map info = {{UTM, 1, 1, {origin[0]!r}, {origin[1]!r}, {cell[0]!r}, "
                    f"{cell[1]!r}, {utm_zone}, North, WGS-84}}")
    with open(data_file + ".hdr", "w") as f:
        f.write("\n".join(text) + "\n")


def warp_block(warp_type, points, datum="RAW", projection="RAW", ctype="RAW", order=1,
               extra=""):
    """A WarpControl block; points are (cell x, cell y, to x, to y[, on[, to z]])."""
    lines = ["\t\tWarpControl Begin", f"\t\t\tWarpType\t= {warp_type}",
             f"\t\t\tWarpOrder\t= {order}", space_block(datum, projection, ctype, 3)]
    if extra:
        lines.append(extra)
    if points:
        lines.append("\t\t\tControlPoints\t= {")
        for i, p in enumerate(points):
            on = "Yes" if len(p) < 5 or p[4] else "No"
            z = p[5] if len(p) > 5 else 0
            lines.append(f'\t\t\t\t"p{i}"\t{on}\tNo\t{p[0]!r}\t{p[1]!r}\t{p[2]!r}\t{p[3]!r}\t{z!r}')
        lines.append("\t\t\t}")
    lines.append("\t\tWarpControl End")
    return "\n".join(lines)


def texture(lines, cells, seed, low=1, high=255, dtype=np.uint8):
    """A deterministic image with structure at several scales and no value below low."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:lines, 0:cells].astype(np.float64)
    v = (np.sin(x / 7.0) * np.cos(y / 11.0) + 0.5 * np.sin((x + 2 * y) / 23.0)
         + 0.3 * rng.standard_normal((lines, cells)))
    v = (v - v.min()) / (v.max() - v.min())
    return (low + v * (high - low)).astype(dtype)


def cubic(values, x, y):
    """Cubic convolution (a = -1) of a 2-D array at input positions (x, y), numbers or arrays,
    rows first."""
    x, y = np.asarray(x, dtype=np.float64), np.asarray(y, dtype=np.float64)
    i0, j0 = np.trunc(x - 1.5).astype(int), np.trunc(y - 1.5).astype(int)
    t = x - np.trunc(x - 0.5) - 0.5
    u = y - np.trunc(y - 0.5) - 0.5

    def conv(p0, p1, p2, p3, s):
        return p1 + s * ((p2 - p0) + s * ((2 * p0 - 2 * p1 + p2 - p3) + s * (-p0 + p1 - p2 + p3)))

    p = values.astype(np.float64)
    q = [conv(*(p[j0 + r, i0 + c] for c in range(4)), t) for r in range(4)]
    return conv(*q, u)


def read_raw(data_file, lines, cells, dtype, bands=1):
    a = np.fromfile(data_file, dtype=np.dtype(dtype).newbyteorder("<"))
    return a.reshape(lines, bands, cells).transpose(1, 0, 2)


def read_header(path):
    """The members of a ".kss" header that the tests compare: size, type, registration, cells."""
    out = {}
    with open(path) as f:
        for raw in f:
            line = raw.strip()
            if "=" not in line:
                continue
            key, value = (s.strip() for s in line.split("=", 1))
            if key in out and key in ("Eastings", "Northings", "MetersX", "MetersY"):
                continue
            out[key] = value.strip('"')
    return out


def registration(path):
    """The registration point of a ".kss" header: longitude and latitude in degrees, eastings
    and northings, or raw metres."""
    with open(path) as f:
        text = f.read()
    for x, y in (("Longitude", "Latitude"), ("Eastings", "Northings"), ("MetersX", "MetersY")):
        mx = re.search(x + r"\s*=\s*(\S+)", text)
        my = re.search(y + r"\s*=\s*(\S+)", text)
        if mx and my:
            if x != "Longitude":
                return float(mx.group(1)), float(my.group(1))
            return dms_degrees(mx.group(1)), dms_degrees(my.group(1))
    raise AssertionError(f"{path}: no registration point")


def dms_degrees(text):
    """deg:min:sec as a header writes it, with a sign or a hemisphere letter, in degrees."""
    t = text.strip().strip('"')
    negative = t.startswith("-") or t[-1] in "SWsw"
    d, m, s = (abs(float(v)) for v in t.lstrip("-").rstrip("NSEWnsew").split(":"))
    return -(d + m / 60 + s / 3600) if negative else d + m / 60 + s / 3600


def run(args, env=None, check=False):
    full = dict(os.environ)
    full["KSSWARP_FAIL_PAUSE"] = "0"
    if env:
        full.update(env)
    p = subprocess.run(args, capture_output=True, text=True, env=full)
    if check and p.returncode != 0:
        raise AssertionError(f"{args} failed ({p.returncode}):\n{p.stdout}\n{p.stderr}")
    return p


def ksswarp():
    return os.path.join(os.environ["KESTRUM"], "bin", "linux", "ksswarp")


def fail(text):
    """Ends a test script with its reason."""
    print("FAIL:", text)
    sys.exit(1)


def rectify(args, source, out, dtype=np.uint8, env=None):
    """Runs ksswarp from source into the native dataset out (a ".kss" header): the cells it
    wrote, as (lines, cells) for one band and (bands, lines, cells) for more, and its header."""
    p = run([ksswarp()] + args + [source, out], env=env)
    if p.returncode != 0:
        fail(f"ksswarp {args}: {p.returncode}\n{p.stdout}{p.stderr}")
    h = read_header(out)
    bands = int(h["NrOfBands"])
    data = read_raw(out[:-4], int(h["NrOfLines"]), int(h["NrOfCellsPerLine"]), dtype, bands)
    return (data[0] if bands == 1 else data), h


def gdal_read(path):
    """The cells of any raster GDAL reads, as (bands, lines, cells)."""
    # GDAL names an ENVI header after the data file without its extension.
    twin = os.path.join(os.path.dirname(path), "envi_" + os.path.basename(path).replace(".", "_"))
    subprocess.run(["gdal_translate", "-q", "-of", "ENVI", "-co", "INTERLEAVE=BSQ", path, twin],
                   check=True)
    with open(twin + ".hdr") as f:
        hdr = dict((k.strip(), v.strip()) for k, v in
                   (line.split("=", 1) for line in f.read().splitlines() if "=" in line))
    dtype = {"1": np.uint8, "2": np.int16, "4": np.float32, "5": np.float64, "12": np.uint16}[
        hdr["data type"]]
    shape = (int(hdr["bands"]), int(hdr["lines"]), int(hdr["samples"]))
    return np.fromfile(twin, dtype=dtype).reshape(shape)


def geotransform(path):
    info = subprocess.run(["gdalinfo", "-json", path], capture_output=True, text=True,
                          check=True).stdout
    import json
    j = json.loads(info)
    return j["geoTransform"], j["size"]


def affine_turn_points(degrees, cell, e0, n0, cells, lines, step=50):
    """Control points of a turn of the scan: the cell (x, y) lands at
    (e0, n0) + R(degrees) (x cell, -y cell)."""
    a = math.radians(degrees)
    pts = []
    for y in range(0, lines + 1, step):
        for x in range(0, cells + 1, step):
            u, v = x * cell, -y * cell
            pts.append((float(x), float(y), e0 + u * math.cos(a) - v * math.sin(a),
                        n0 + u * math.sin(a) + v * math.cos(a)))
    return pts


def gcp_args(points):
    args = []
    for p in points:
        args += ["-gcp", repr(p[0]), repr(p[1]), repr(p[2]), repr(p[3])]
    return args
