"""Rotation and triangulation through the installed ksswarp: a turn by 0 degrees reproduces its
input under every sampling, a quarter turn is numpy's (in latitude/longitude too, where a grid
turned by its header turns on as its EN twin does), a turn by 30 degrees is gdalwarp's into the
turned grid its header describes; triangulation against a piecewise affine map over scipy's
Delaunay triangles, the same with the targets in latitude/longitude and in a RAW space, with the
polynomial background against gdalwarp, and with affine points the same as the linear
polynomial."""

import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from osgeo import gdal, osr
from scipy.spatial import Delaunay

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import warp_data as wd  # noqa: E402

E0, N0 = 500000.0, 6000000.0


def warp(work, source, out, args, dtype=np.uint8):
    return wd.rectify(args, os.path.join(work, source), os.path.join(work, out), dtype)


def rotations(work):
    data = wd.texture(120, 160, 4)
    # Cells of 2 m from a whole-metre corner: every conversion is exact.
    wd.write_dataset(os.path.join(work, "grid.kss"), data, "WGS84", "NUTM55", "EN", (2.0, 2.0),
                     (E0, N0))
    real = (wd.texture(120, 160, 5, 0, 500, np.float64) + 0.5).astype(np.float32)
    wd.write_dataset(os.path.join(work, "grid32.kss"), real, "WGS84", "NUTM55", "EN", (2.0, 2.0),
                     (E0, N0))
    for sampling in ("nearest", "bilinear", "cubic"):
        for name, source, dtype in (("byte", "grid", np.uint8), ("real", "grid32", np.float32)):
            o, h = warp(work, source + ".kss", f"r0_{name}_{sampling}.kss",
                        ["-trot", "-r0", f"-s{sampling}"], dtype)
            want = data if name == "byte" else real
            if o.shape != want.shape or not np.array_equal(o, want):
                wd.fail(f"turn by 0 with {sampling} sampling changes the {name} input")
    # In latitude and longitude a grid turns as in eastings and northings: a quarter turn, and
    # a grid turned by its header turns on by the warp's angle as its EN twin does.
    o, h = warp(work, "grid.kss", "r90.kss", ["-trot", "-r90"])
    if not np.array_equal(o, np.rot90(data)):
        wd.fail(f"quarter turn: {o.shape} differs from numpy's quarter turn")
    for name, datum, projection, ctype, cell, origin, turn in (
            ("geo", "WGS84", "GEODETIC", "LL", 0.0001, (146.5, -37.2), 0),
            ("grid30", "WGS84", "NUTM55", "EN", 2.0, (E0, N0), 30),
            ("geo30", "WGS84", "GEODETIC", "LL", 0.0001, (146.5, -37.2), 30)):
        wd.write_dataset(os.path.join(work, name + ".kss"), data, datum, projection, ctype,
                         (cell, cell), origin, rotation_deg=turn)
    o, h = warp(work, "geo.kss", "r90_geo.kss", ["-trot", "-r90"])
    if not np.array_equal(o, np.rot90(data)):
        wd.fail(f"quarter turn in latitude/longitude: {o.shape} differs from numpy's")
    en, _ = warp(work, "grid30.kss", "r60_grid30.kss", ["-trot", "-r60"])
    ll, _ = warp(work, "geo30.kss", "r60_geo30.kss", ["-trot", "-r60"])
    if en.shape != ll.shape or (en != ll).mean() > 0.001:
        wd.fail(f"a turned grid in latitude/longitude: {ll.shape}, its EN twin's {en.shape}, "
                f"{(en != ll).sum() if en.shape == ll.shape else 'all'} cells differ")
    print("rotation: 0 and 90 degrees as expected")
    # A turn by 30 degrees samples the input where the output header's turned grid puts each
    # cell centre (not half a cell above and left of it): nearest neighbour as gdalwarp into
    # that grid, bilinear within 1e-3 of it,
    # cubic convolution (a = -1) as computed here; cells off the input are null.
    gdal.UseExceptions()
    wd.write_envi_header(os.path.join(work, "grid32"), real[np.newaxis], (E0, N0), (2.0, 2.0), 55)
    utm = osr.SpatialReference()
    utm.ImportFromEPSG(32655)
    for sampling in ("nearest", "bilinear", "cubic"):
        o, h = warp(work, "grid32.kss", f"r30_{sampling}.kss", ["-trot", "-r30", f"-s{sampling}"],
                    np.float32)
        turn = math.radians(30)
        w, ht = float(h["Xdimension"]), float(h["Ydimension"])
        x0, y0 = float(h["Eastings"]), float(h["Northings"])
        gt = (x0, w * math.cos(turn), -ht * math.sin(turn), y0, -w * math.sin(turn),
              -ht * math.cos(turn))
        lines, cells = o.shape
        ys, xs = np.mgrid[0:lines, 0:cells].astype(np.float64) + 0.5
        px = (gt[0] + xs * gt[1] + ys * gt[2] - E0) / 2.0
        py = (N0 - (gt[3] + xs * gt[4] + ys * gt[5])) / 2.0
        edge = 3 if sampling == "cubic" else 1
        inner = (px > edge) & (py > edge) & (px < 160 - edge) & (py < 120 - edge)
        off = (px < -1.01) | (py < -1.01) | (px > 160.01) | (py > 120.01)
        if inner.sum() < 15000 or off.sum() < 10000 or np.any(o[off] != 0):
            wd.fail(f"turn by 30 ({sampling}): {inner.sum()} cells inside, "
                    f"{(o[off] != 0).sum()} of {off.sum()} off the input not null")
        if sampling == "cubic":
            want = wd.cubic(real, px[inner], py[inner])
        else:
            grid = gdal.GetDriverByName("MEM").Create("", cells, lines, 1, gdal.GDT_Float32)
            grid.SetGeoTransform(gt)
            grid.SetProjection(utm.ExportToWkt())
            # Scales of 1: gdalwarp widens its kernel for a turned grid's larger source window.
            gdal.Warp(grid, os.path.join(work, "grid32"), resampleAlg=sampling[:4] if
                      sampling == "nearest" else sampling, errorThreshold=0,
                      warpOptions=["XSCALE=1", "YSCALE=1"])
            want = grid.ReadAsArray()[inner]
        diff = np.abs(o[inner].astype(np.float64) - want)
        print(f"turn by 30 ({sampling}): {inner.sum()} cells, {(diff == 0).mean() * 100:.3f} % "
              f"equal, largest difference {diff.max():.2e}")
        if (diff == 0).mean() < 0.999 if sampling == "nearest" else diff.max() > 1e-3:
            wd.fail(f"turn by 30 with {sampling} sampling differs")


def smooth_target(x, y):
    return (E0 + 10 * x + 25 * np.sin(y / 45.0) + 0.01 * x * y,
            N0 - 10 * y + 18 * np.cos(x / 55.0))


def scattered_points(seed, count):
    rng = np.random.default_rng(seed)
    pts = rng.uniform([15, 12], [385, 288], size=(count, 2))
    return np.round(pts * 4) / 4


def piecewise_affine(points, targets, box, cell, shape, data):
    """Nearest samples of the piecewise affine map over the Delaunay triangles of the input
    positions, placed by their targets; -1 outside every triangle."""
    tri = Delaunay(points)
    lines, cells = shape
    ys, xs = np.mgrid[0:lines, 0:cells].astype(np.float64)
    e = box[0] + (xs + 0.5) * cell
    n = box[3] - (ys + 0.5) * cell
    result = np.full(shape, -1, dtype=np.int32)
    for s in tri.simplices:
        (x0, y0), (x1, y1), (x2, y2) = targets[s]
        den = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2)
        w0 = ((y1 - y2) * (e - x2) + (x2 - x1) * (n - y2)) / den
        w1 = ((y2 - y0) * (e - x2) + (x0 - x2) * (n - y2)) / den
        w2 = 1 - w0 - w1
        inside = (w0 >= -1e-9) & (w1 >= -1e-9) & (w2 >= -1e-9)
        px = w0 * points[s[0], 0] + w1 * points[s[1], 0] + w2 * points[s[2], 0]
        py = w0 * points[s[0], 1] + w1 * points[s[1], 1] + w2 * points[s[2], 1]
        ix, iy = np.trunc(px).astype(int), np.trunc(py).astype(int)
        ok = inside & (ix >= 0) & (iy >= 0) & (ix < data.shape[1]) & (iy < data.shape[0])
        result[ok] = data[iy[ok], ix[ok]]
    return result


def triangulation(work):
    data = wd.texture(300, 400, 6)
    points = scattered_points(7, 30)
    tx, ty = smooth_target(points[:, 0], points[:, 1])
    targets = np.column_stack([tx, ty])
    gcps = [(float(p[0]), float(p[1]), float(t[0]), float(t[1])) for p, t in zip(points, targets)]
    wd.write_dataset(os.path.join(work, "tri.kss"), data,
                     warp=wd.warp_block("Triangulated", gcps, "WGS84", "NUTM55", "EN"))
    # The input's top and left edges stay outside, where a position just before the first cell
    # still samples it.
    box = (E0 + 40, N0 - 3200, E0 + 4200, N0 - 30)
    ext = [f"-j{box[0]!r}", f"-k{box[3]!r}", f"-l{box[2]!r}", f"-m{box[1]!r}", "-w10", "-h10"]
    o, _ = warp(work, "tri.kss", "tri_out.kss", ["-ttri"] + ext)
    want = piecewise_affine(points, targets, box, 10.0, o.shape, data)
    inside = want >= 0
    share = (o[inside] == want[inside]).mean()
    print(f"triangulation: {inside.sum()} cells inside the hull, {share * 100:.3f} % equal")
    if share < 0.999:
        wd.fail("triangulation differs from the piecewise affine map")
    if np.any(o[~inside] != 0):
        wd.fail("cells outside the triangles are not null")
    # The same points with their targets in latitude/longitude: the triangles are placed by
    # the targets' eastings and northings, so the cells are the same.
    utm = osr.SpatialReference()
    utm.ImportFromEPSG(32655)
    geographic = osr.SpatialReference()
    geographic.ImportFromEPSG(4326)
    for space in (utm, geographic):
        space.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    lonlat = osr.CoordinateTransformation(utm, geographic).TransformPoints(targets.tolist())
    wd.write_dataset(os.path.join(work, "tri_ll.kss"), data,
                     warp=wd.warp_block("Triangulated", [g[:2] + tuple(t[:2]) for g, t in
                                                         zip(gcps, lonlat)],
                                        "WGS84", "NUTM55", "LL"))
    oll, _ = warp(work, "tri_ll.kss", "tri_ll_out.kss", ["-ttri"] + ext)
    share = (oll == o).mean()
    print(f"triangulation in latitude/longitude: {share * 100:.3f} % equal")
    if share < 0.999:
        wd.fail("control points in latitude/longitude give other cells")
    # The same input positions with targets in a RAW space, whose y grows down the output from
    # the top of the extents (out_y_min there): the piecewise affine map with y turned up.
    rx = 1000 + 2 * points[:, 0] + 5 * np.sin(points[:, 1] / 45.0)
    ry = 500 + 2 * points[:, 1] + 4 * np.cos(points[:, 0] / 55.0)
    wd.write_dataset(os.path.join(work, "tri_raw.kss"), data,
                     warp=wd.warp_block("Triangulated", [(float(p[0]), float(p[1]), float(x),
                                                          float(y)) for p, x, y in
                                                         zip(points, rx, ry)]))
    oraw, _ = warp(work, "tri_raw.kss", "tri_raw_out.kss", ["-ttri", "-w2", "-h2"])
    x0, top = wd.registration(os.path.join(work, "tri_raw_out.kss"))
    box_up = (x0, -top - oraw.shape[0] * 2, x0 + oraw.shape[1] * 2, -top)
    want_raw = piecewise_affine(points, np.column_stack([rx, -ry]), box_up, 2.0, oraw.shape, data)
    inside_raw = want_raw >= 0
    share = (oraw[inside_raw] == want_raw[inside_raw]).mean()
    print(f"triangulation in a RAW space: {inside_raw.sum()} cells, {share * 100:.3f} % equal")
    if share < 0.999 or inside_raw.sum() < 50000 or np.any(oraw[~inside_raw] != 0):
        wd.fail("triangulation in a RAW space differs from the piecewise affine map")
    ob, _ = warp(work, "tri.kss", "tri_b.kss", ["-ttri", "-b"] + ext)
    if not np.array_equal(ob[inside], o[inside]):
        wd.fail("the background changed cells inside the triangles")
    subprocess.run(["gdal_translate", "-q", "-of", "VRT", "-a_srs", "EPSG:32655"]
                   + wd.gcp_args(gcps) + [os.path.join(work, "tri"), os.path.join(work, "t.vrt")],
                   check=True)
    genv = os.path.join(work, "tri_gdal.env")
    subprocess.run(["gdalwarp", "-q", "-order", "3", "-r", "near", "-et", "0", "-te",
                    *map(repr, box), "-tr", "10", "10", "-of", "ENVI",
                    os.path.join(work, "t.vrt"), genv], check=True)
    g = np.fromfile(genv, dtype=np.uint8).reshape(o.shape)
    outside = ~inside
    share = (ob[outside] == g[outside]).mean()
    print(f"background: {outside.sum()} cells outside the hull, {share * 100:.3f} % equal")
    if share < 0.999 or (g[outside] != 0).sum() < 1000:
        wd.fail("the background differs from gdalwarp -order 3")
    # Affine points: the triangles and the background are one affine map (with coefficients
    # that put no cell centre exactly on a cell edge).
    affine = [(x, y, E0 + 9.87 * x + 2.31 * y + 0.123, N0 - 10.13 * y + 3.07 * x - 0.377)
              for x, y, _, _ in gcps]
    wd.write_dataset(os.path.join(work, "aff.kss"), data,
                     warp=wd.warp_block("Triangulated", affine, "WGS84", "NUTM55", "EN"))
    a_tri, _ = warp(work, "aff.kss", "aff_tri.kss", ["-ttri", "-b"] + ext)
    a_poly, _ = warp(work, "aff.kss", "aff_poly.kss", ["-tpoly", "-o1"] + ext)
    if not np.array_equal(a_tri, a_poly):
        wd.fail("triangulation of affine points differs from the linear polynomial")
    print("affine points: triangulation with background equals the linear polynomial")


def main():
    with tempfile.TemporaryDirectory(dir=os.environ.get("KSMTMP")) as work:
        rotations(work)
        triangulation(work)
    print("OK")


if __name__ == "__main__":
    main()
