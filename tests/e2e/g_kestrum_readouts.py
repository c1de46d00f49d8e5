"""Fixtures and checks of g_kestrum_readouts.sh.

  make <work>   writes the datasets, their GeoTIFF twins for GDAL, the algorithms and the probe's
                steps (steps_<case>.txt)
  check <work>  compares the probe's output (out_<case>.txt) with GDAL, cs2cs and numpy

Two datasets: 8 x 6 cells of 10 m over UTM 55 turned by 30 degrees, shown in an unturned UTM 55
window, and 10 x 8 cells of 0.001 degrees in latitude and longitude. Each twin carries the
geotransform that the header's definition of a cell position gives (cell (cx, cy) lies at
u = cx W, v = cy H turned by the rotation r: E = Rx + u cos r - v sin r, N = Ry - u sin r - v cos r),
so GDAL, not our conversions, says which cell and which world position a point is."""
import math
import os
import re
import shutil
import subprocess
import sys

import numpy as np
from osgeo import gdal, osr

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ksswarp"))
import warp_data as wd  # noqa: E402
from checks import check, finish, installed_tool, step_blocks  # noqa: E402

gdal.UseExceptions()

E0, N0, TURN = 500000.0, 6000000.0, 30.0
LON0, LAT0, STEP = 146.5, -37.2, 0.001


def values(bands, lines, cells):
    """Band b: a surface that is not linear in either direction, so that interpolation between
    the wrong cells shows."""
    y, x = np.mgrid[0:lines, 0:cells].astype(np.float64)
    return np.stack([(b + 1) * 100 + x * x * 3 + y * y * 5 + x * y * (b + 2)
                     for b in range(bands)]).astype(np.float32)


CASES = {
    # name: data, datum, projection, type, cell size, origin, rotation (degrees), geotransform,
    # EPSG of the twin, whether the window's own extents are checked (the Geoposition dialog),
    # window corners (top-left, bottom-right)
    "turned": dict(data=values(2, 6, 8), projection="NUTM55", ctype="EN", cell=10.0,
                   origin=(E0, N0), turn=TURN, epsg=32655, window=True,
                   corners=((E0 - 40, N0 + 10), (E0 + 80, N0 - 100))),
    "geographic": dict(data=values(2, 8, 10), projection="GEODETIC", ctype="LL", cell=STEP,
                       origin=(LON0, LAT0), turn=0.0, epsg=4326, window=True,
                       corners=((LON0 - 0.002, LAT0 + 0.001), (LON0 + 0.012, LAT0 - 0.009))),
}

# Cell positions probed: inside, near each edge, and one outside (its cell is still shown).
PROBES = [(1.3, 2.7), (5.5, 0.5), (7.9, 5.2), (0.2, 0.1), (3.04, 4.96), (-0.6, 1.5)]


def geotransform(c):
    r = math.radians(c["turn"])
    w = h = c["cell"]
    x0, y0 = c["origin"]
    return (x0, w * math.cos(r), -h * math.sin(r), y0, -w * math.sin(r), -h * math.cos(r))


def world(c, cx, cy):
    """The world position of a cell position through the twin's geotransform."""
    return gdal.ApplyGeoTransform(geotransform(c), cx, cy)


def cell_of(c, x, y):
    return gdal.ApplyGeoTransform(gdal.InvGeoTransform(geotransform(c)), x, y)


def to_window(c, x, y):
    """A world position as the window's coordinate space holds it (radians in latitude and
    longitude)."""
    return (math.radians(x), math.radians(y)) if c["ctype"] == "LL" else (x, y)


def algorithm(name, c):
    (x1, y1), (x2, y2) = c["corners"]
    space = wd.space_block("WGS84", c["projection"], c["ctype"], 1)
    return "\n".join([
        "Algorithm Begin", '\tVersion\t= "7.1"', f'\tName\t= "{name}"', space,
        wd.point_block("TopLeftCorner", x1, y1, c["ctype"], 1),
        wd.point_block("BottomRightCorner", x2, y2, c["ctype"], 1),
        "\tOutputWidth\t= 240", "\tSurface Begin", f'\t\tName\t= "{name}"',
        "\t\tColorMode\t= PSEUDO", "\t\tStream Begin", "\t\t\tType\t= Pseudo",
        f'\t\t\tDataset\t= "{name}.kss"', "\t\t\tStreamInput Begin", "\t\t\t\tStreamInputID\t= 1",
        "\t\t\tStreamInput End", "\t\t\tFormula Begin", '\t\t\t\tFormula\t= "I1"',
        "\t\t\t\tFormulaArg Begin", "\t\t\t\t\tStreamInput\t= 1", "\t\t\t\t\tBandNumber\t= 1",
        "\t\t\t\tFormulaArg End", "\t\t\tFormula End", "\t\tStream End", "\tSurface End",
        "Algorithm End", ""])


# A traverse from cell position (1.2, 1.4) to (6.3, 4.1): across lines and cells, inside the
# cell centres so that every sample has four neighbours.
TRAVERSE = ((1.2, 1.4), (6.3, 4.1))
TRAVERSE_POINTS = 37


def make(work):
    for name, c in CASES.items():
        wd.write_dataset(os.path.join(work, name + ".kss"), c["data"], "WGS84", c["projection"],
                         c["ctype"], (c["cell"], c["cell"]), c["origin"], rotation_deg=c["turn"],
                         envi=False)
        bands, lines, cells = c["data"].shape
        twin = gdal.GetDriverByName("GTiff").Create(os.path.join(work, name + ".tif"), cells,
                                                    lines, bands, gdal.GDT_Float32)
        twin.SetGeoTransform(geotransform(c))
        srs = osr.SpatialReference()
        srs.ImportFromEPSG(c["epsg"])
        twin.SetProjection(srs.ExportToWkt())
        for b in range(bands):
            twin.GetRasterBand(b + 1).WriteArray(c["data"][b])
        twin = None
        with open(os.path.join(work, name + ".alg"), "w") as f:
            f.write(algorithm(name, c))
        steps = ["window-at 0 0 240 200", f"open {work}/{name}.alg"] + (["idle"] if c["window"]
                                                                         else [])
        steps += ["cb set_mode_pointer_cb", "cb position_cb", "cb profile_cb", "cb geoposition_cb"]
        steps += [f"text geoposition_dialog {f}" for f in (
            "tl_cellx", "tl_celly", "br_cellx", "br_celly", "tl_lat", "tl_long", "tl_east",
            "tl_north")]
        for cx, cy in PROBES:
            wx, wy = to_window(c, *world(c, cx, cy))
            steps.append(f"pointer-at press {wx!r} {wy!r}")
            steps += [f"text pos_dialog {f}" for f in (
                "dataset_x", "dataset_y", "ll_lat", "ll_long", "en_east", "en_north")]
            steps.append("profile")
        ends = [to_window(c, *world(c, *p)) for p in TRAVERSE]
        steps += [] if not c["window"] else ["cb extract_traverse_cb",
                  "traverse-line %r %r %r %r" % (*ends[0], *ends[1]), "bands 1-2",
                  "press traverse_save", f"field points_text {TRAVERSE_POINTS}",
                  "press save_trav_button", f"chooser-ok {work}/{name}_traverse.txt"]
        with open(os.path.join(work, f"steps_{name}.txt"), "w") as f:
            f.write("\n".join(steps) + "\n")


def degrees(text):
    """A "d:m:sX" text of the coordinate library as signed degrees."""
    m = re.fullmatch(r"(\d+):(\d+):([\d.]+)([NSEW])", text)
    if not m:
        return None
    d = int(m[1]) + int(m[2]) / 60 + float(m[3]) / 3600
    return -d if m[4] in "SW" else d


def texts(lines):
    return dict(l[len("text: "):].split(" = ", 1) for l in lines if l.startswith("text: ")
                if " = " in l)


def lat_long(c, x, y):
    """Latitude and longitude of a world position of the case: cs2cs for UTM."""
    if c["ctype"] == "LL":
        return y, x
    check(shutil.which("cs2cs") is not None, "cs2cs missing (scripts/install-deps installs it)")
    out = subprocess.run(["cs2cs", "-f", "%.9f", "+proj=utm", "+zone=55", "+datum=WGS84", "+to",
                          "+proj=longlat", "+datum=WGS84"], input=f"{x!r} {y!r}\n",
                         capture_output=True, text=True, check=True, timeout=600).stdout
    lon, lat = out.split()[:2]
    return float(lat), float(lon)


def gdal_values(work, name, x, y):
    """gdallocationinfo's values of every band at a world position; none outside."""
    out = installed_tool("gdallocationinfo", "-valonly", "-geoloc", f"{work}/{name}.tif",
                         repr(x), repr(y), text=True).split()
    return [float(v) for v in out] if out else None


def bilinear(band, cx, cy):
    """numpy's bilinear value at a cell position between the four nearest cell centres."""
    x, y = cx - 0.5, cy - 0.5
    x0, y0 = int(math.floor(x)), int(math.floor(y))
    fx, fy = x - x0, y - y0
    p = band[y0:y0 + 2, x0:x0 + 2].astype(np.float64)
    return float(np.array([1 - fy, fy]) @ p @ np.array([1 - fx, fx]))


SECONDS = 1 / 3600


def check_geoposition(name, c, out):
    """The Geoposition dialog: the window's corners in cells of the dataset and as latitude and
    longitude."""
    seconds = SECONDS
    shown = texts(out)
    (x1, y1), (x2, y2) = c["corners"]
    for corner, (x, y) in (("tl", (x1, y1)), ("br", (x2, y2))):
        ex, ey = cell_of(c, x, y)
        for axis, want in (("x", ex), ("y", ey)):
            got = shown.get(f"{corner}_cell{axis}")
            check(got is not None and abs(float(got) - want) <= 0.006,
                  f"{name}: {corner}_cell{axis} {got}, GDAL's cell {want:.4f}")
    lat, lon = lat_long(c, x1, y1)
    got_lat, got_lon = degrees(shown.get("tl_lat", "")), degrees(shown.get("tl_long", ""))
    check(got_lat is not None and abs(got_lat - lat) <= 0.006 * seconds,
          f"{name}: tl_lat {shown.get('tl_lat')}, expected {lat:.9f}")
    check(got_lon is not None and abs(got_lon - lon) <= 0.006 * seconds,
          f"{name}: tl_long {shown.get('tl_long')}, expected {lon:.9f}")
    if c["ctype"] == "EN":
        check(shown.get("tl_east") == f"{x1:.2f}E" and shown.get("tl_north") == f"{y1:.2f}N",
              f"{name}: tl_east {shown.get('tl_east')}, tl_north {shown.get('tl_north')}")


def check_points(work, name, c, out):
    """The position window and the Cell Profile at each probed point."""
    seconds = SECONDS
    presses = [i for i, l in enumerate(out) if l.startswith("step: pointer-at press")]
    check(len(presses) == len(PROBES), f"{name}: {len(presses)} presses")
    profiles = step_blocks(out, "profile")
    for k, (cx, cy) in enumerate(PROBES):
        if k >= len(presses) or k >= len(profiles):
            break
        end = presses[k + 1] if k + 1 < len(presses) else len(out)
        at = texts(out[presses[k]:end])
        x, y = world(c, cx, cy)
        where = f"{name}: cell {cx} {cy}"
        for axis, want in (("x", cx), ("y", cy)):
            got = at.get(f"dataset_{axis}")
            check(got is not None and abs(float(got) - want) <= 0.006,
                  f"{where}: dataset_{axis} {got}, GDAL's {want}")
        lat, lon = lat_long(c, x, y)
        got_lat, got_lon = degrees(at.get("ll_lat", "")), degrees(at.get("ll_long", ""))
        check(got_lat is not None and got_lon is not None and
              abs(got_lat - lat) <= 0.006 * seconds and abs(got_lon - lon) <= 0.006 * seconds,
              f"{where}: {at.get('ll_lat')} {at.get('ll_long')}, expected {lat:.9f} {lon:.9f}")
        if c["ctype"] == "EN":
            check(at.get("en_east") == f"{x:.2f}E" and at.get("en_north") == f"{y:.2f}N",
                  f"{where}: {at.get('en_east')} {at.get('en_north')}, expected {x:.2f} {y:.2f}")
        shown_values = [l.split(" | ")[1] for l in profiles[k] if l.startswith("values:")]
        theirs = gdal_values(work, name, x, y)
        # Outside, the reads give the header's null value (0 when it declares none).
        if theirs is not None:
            check(len(shown_values) == len(theirs) and
                  all(abs(float(a) - b) <= 1e-3 for a, b in zip(shown_values, theirs)),
                  f"{where}: profile {shown_values}, GDAL {theirs}")


def check_traverse(work, name, c):
    """The traverse: equal steps from one end of the line to the other, each value numpy's
    bilinear value at the point's cell position (through GDAL's inverse geotransform)."""
    path = os.path.join(work, f"{name}_traverse.txt")
    if not check(os.path.exists(path), f"{name}: no traverse file"):
        return
    rows = [[float(v) for v in l.split()] for l in open(path) if not l.startswith("#")]
    check(len(rows) == TRAVERSE_POINTS, f"{name}: {len(rows)} traverse rows")
    (ax, ay), (bx, by) = TRAVERSE
    for i, r in enumerate(rows):
        # Positions are written in the EN form of the dataset's space: degrees for latitude and
        # longitude, as GDAL has them.
        px, py = cell_of(c, r[0], r[1])
        t = i / (len(rows) - 1)
        if not check(abs(px - (ax + (bx - ax) * t)) < 1e-6 and
                     abs(py - (ay + (by - ay) * t)) < 1e-6,
                     f"{name}: traverse point {i} at cell {px:.6f} {py:.6f}"):
            continue
        want = [bilinear(c["data"][b], px, py) for b in range(c["data"].shape[0])]
        check(all(abs(a - b) <= 1e-3 for a, b in zip(r[2:], want)) and len(r) == 4,
              f"{name}: traverse point {i}: {r[2:]}, numpy {want}")


def check_case(work, name, c):
    out = open(os.path.join(work, f"out_{name}.txt")).read().splitlines()
    check_points(work, name, c, out)
    if c["window"]:
        check_geoposition(name, c, out)
        check_traverse(work, name, c)


if __name__ == "__main__":
    mode, work = sys.argv[1:3]
    if mode == "make":
        make(work)
    else:
        for case_name, case in CASES.items():
            check_case(work, case_name, case)
        finish()
