"""Polynomial rectification through the installed ksswarp against GDAL's warper on the same
control points: nearest neighbour for a turned and a quadratically bent scan, for a cubic bend and
for control points in latitude/longitude (of a projection and GEODETIC) and in a RAW space,
input nulls and the output null's substitute against gdalwarp's nodata, bilinear against gdalwarp,
cubic convolution against the convolution computed here."""

import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from osgeo import osr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import warp_data as wd  # noqa: E402

E0, N0 = 500000.0, 6000000.0


def gdalwarp(work, name, points, order, resampling, box, cell, dtype, srs="EPSG:32655"):
    vrt = os.path.join(work, name + ".vrt")
    subprocess.run(["gdal_translate", "-q", "-of", "VRT", "-a_srs", srs] + wd.gcp_args(points)
                   + [os.path.join(work, name), vrt], check=True)
    out = os.path.join(work, name + "_gdal.env")
    subprocess.run(["gdalwarp", "-q", "-overwrite", "-order", str(order), "-r", resampling, "-et",
                    "0", "-te", *map(repr, box), "-tr", repr(cell), repr(cell), "-of", "ENVI",
                    vrt, out], check=True)
    gt, size = wd.geotransform(out)
    return np.fromfile(out, dtype=dtype).reshape(size[1], size[0]), gt


def extent_words(box):
    return [f"-j{box[0]!r}", f"-k{box[3]!r}", f"-l{box[2]!r}", f"-m{box[1]!r}"]


def ours(work, name, args, box, dtype, tag="out"):
    return wd.rectify(args + extent_words(box), os.path.join(work, name + ".kss"),
                      os.path.join(work, f"{name}_{tag}.kss"), dtype)


def same_geometry(h, gt, shape, label):
    got = (float(h["Eastings"]), float(h["Xdimension"]), float(h["Northings"]),
           -float(h["Ydimension"]), int(h["NrOfLines"]), int(h["NrOfCellsPerLine"]))
    want = (gt[0], gt[1], gt[3], gt[5], shape[0], shape[1])
    if got != want:
        wd.fail(f"{label}: header {got} but gdalwarp {want}")


def agree(a, b, label, share=0.999):
    eq = (a == b).mean()
    print(f"{label}: {eq * 100:.3f} % equal")
    if eq < share:
        wd.fail(f"{label}: only {eq * 100:.3f} % of the cells agree")


def turn_scan(work):
    data = wd.texture(300, 400, 1)
    points = wd.affine_turn_points(20, 10.0, E0, N0, 400, 300)
    wd.write_dataset(os.path.join(work, "turn.kss"), data,
                     warp=wd.warp_block("Polynomial", points, "WGS84", "NUTM55", "EN"))
    # West of the bottom-left corner and south of the top edge nothing is cut at the input's
    # top and left edges, where a position between -1 and 0 still samples the first cell.
    box = (E0 + 1100, N0 - 2830, E0 + 4800, N0 + 400)
    o, h = ours(work, "turn", ["-tpoly", "-o1", "-snearest", "-w10", "-h10"], box, np.uint8)
    g, gt = gdalwarp(work, "turn", points, 1, "near", box, 10.0, np.uint8)
    same_geometry(h, gt, g.shape, "order 1")
    agree(o, g, "order 1 nearest")
    if (o == 0).sum() < 1000:
        wd.fail("order 1: the extents hold no cells outside the scan")


def quadratic_scan(work):
    data = wd.texture(300, 400, 2)
    points = []
    for y in range(0, 301, 60):
        for x in range(0, 401, 80):
            points.append((float(x), float(y), E0 + 10 * x + 0.004 * x * y,
                           N0 - 10 * y - 0.003 * x * x))
    wd.write_dataset(os.path.join(work, "quad.kss"), data,
                     warp=wd.warp_block("Polynomial", points, "WGS84", "NUTM55", "EN", order=2))
    box = (E0 + 20, N0 - 3600, E0 + 4600, N0 - 500)
    o, h = ours(work, "quad", ["-tpoly", "-o2", "-snearest", "-w10", "-h10"], box, np.uint8)
    g, gt = gdalwarp(work, "quad", points, 2, "near", box, 10.0, np.uint8)
    same_geometry(h, gt, g.shape, "order 2")
    agree(o, g, "order 2 nearest")


def spaces_and_orders(work):
    """Default extents and nearest neighbour, against gdalwarp over the grid of our header, for
    the orders and control-point spaces of the table. Where both sample the scan every cell
    agrees; cells only we sample lie on the scan's top and left edges (a position between -1
    and 0 samples the first cell), about one output cell a cell of those edges."""
    data = wd.texture(300, 400, 7)
    utm = osr.SpatialReference()
    utm.ImportFromEPSG(32655)
    geographic = osr.SpatialReference()
    geographic.ImportFromEPSG(4326)
    for s in (utm, geographic):
        s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    to_ll = osr.CoordinateTransformation(utm, geographic)
    grid = [(float(x), float(y)) for y in range(0, 301, 50) for x in range(0, 401, 50)]

    def bent(x, y, cubic):
        return (E0 + 10 * x + 0.004 * x * y + cubic * 2e-5 * x * x * y,
                N0 - 10 * y - 0.003 * x * x + cubic * 1e-5 * y ** 3)

    def ll(x, y):
        return to_ll.TransformPoint(*bent(x, y, 0))[:2]

    def raw(x, y):  # a RAW space's y grows down the scan
        return 1000 + 2 * x + 0.001 * x * y, 500 + 2 * y + 0.0005 * x * x

    one_e4 = repr(math.radians(0.0001))
    cases = [  # name, datum, projection, type, order, target, GDAL's space, cell switches
        ("en3", "WGS84", "NUTM55", "EN", 3, lambda x, y: bent(x, y, 1), "EPSG:32655",
         ["-w10", "-h10"]),
        ("ll2", "WGS84", "NUTM55", "LL", 2, ll, "EPSG:4326", ["-w10", "-h10"]),
        ("geo2", "WGS84", "GEODETIC", "LL", 2, ll, "EPSG:4326", [f"-w{one_e4}", f"-h{one_e4}"]),
        ("raw2", "RAW", "RAW", "RAW", 2, raw, None, ["-w2", "-h2"]),
    ]
    for name, datum, projection, ctype, order, target, srs, cell in cases:
        points = [(x, y) + tuple(target(x, y)) for x, y in grid]
        wd.write_dataset(os.path.join(work, name + ".kss"), data,
                         warp=wd.warp_block("Polynomial", points, datum, projection, ctype,
                                            order=order))
        out = os.path.join(work, name + "_out.kss")
        o, h = wd.rectify(["-tpoly", f"-o{order}", "-snearest"] + cell,
                          os.path.join(work, name + ".kss"), out)
        x0, y0 = wd.registration(out)
        if ctype == "LL" and projection != "GEODETIC":
            x0, y0 = osr.CoordinateTransformation(geographic, utm).TransformPoint(x0, y0)[:2]
        if ctype == "RAW":
            # GDAL's y grows up the grid.
            points = [(p[0], p[1], p[2], -p[3]) for p in points]
            y0 = -y0
        lines, cells = o.shape
        cw, ch = float(h["Xdimension"]), float(h["Ydimension"])
        vrt = os.path.join(work, name + ".vrt")
        subprocess.run(["gdal_translate", "-q", "-of", "VRT"] + (["-a_srs", srs] if srs else [])
                       + wd.gcp_args(points) + [os.path.join(work, name), vrt], check=True)
        genv = os.path.join(work, name + "_gdal.env")
        target_srs = ["-t_srs", "EPSG:32655"] if ctype == "LL" and projection != "GEODETIC" \
            else []
        subprocess.run(["gdalwarp", "-q", "-order", str(order), "-r", "near", "-et", "0"]
                       + target_srs + ["-te", repr(x0), repr(y0 - lines * ch),
                                       repr(x0 + cells * cw), repr(y0), "-ts", str(cells),
                                       str(lines), "-of", "ENVI", vrt, genv], check=True)
        g = np.fromfile(genv, dtype=np.uint8).reshape(o.shape)
        both = (o != 0) & (g != 0)
        share = (o[both] == g[both]).mean() if both.any() else 0.0
        only_ours, only_gdal = ((o != 0) & (g == 0)).sum(), ((o == 0) & (g != 0)).sum()
        print(f"{name}: {o.shape}, {share * 100:.3f} % of {both.sum()} cells equal, "
              f"{only_ours} only ours, {only_gdal} only gdalwarp's")
        if share < 0.999 or both.sum() < 100000 or only_gdal > 0 or \
                only_ours > 2 * (lines + cells) or (o == 0).sum() < 1000:
            wd.fail(f"{name} differs from gdalwarp -order {order}")


def nulls(work):
    """A 16-bit scan with null 9999 in a block and in scattered cells, and scattered cells of 0,
    rectified with -n0 by nearest neighbour: a null input cell gives the output null, as with
    gdalwarp -srcnodata 9999 -dstnodata 0, while a valid 0 is written as the substitute 1
    (gdalwarp keeps it as 0); every other cell is gdalwarp's; the header names the null 0."""
    data = wd.texture(300, 400, 13, 1, 3000, np.uint16)
    rng = np.random.default_rng(3)
    data[100:140, 150:230] = 9999
    data[rng.integers(0, 300, 400), rng.integers(0, 400, 400)] = 9999
    data[rng.integers(0, 300, 200), rng.integers(0, 400, 200)] = 0
    points = wd.affine_turn_points(20, 10.0, E0, N0, 400, 300)
    wd.write_dataset(os.path.join(work, "nulls.kss"), data, null=9999.0,
                     warp=wd.warp_block("Polynomial", points, "WGS84", "NUTM55", "EN"))
    box = (E0 + 1100, N0 - 2830, E0 + 4800, N0 + 400)
    o, h = ours(work, "nulls", ["-tpoly", "-o1", "-snearest", "-w10", "-h10", "-n0"], box,
                np.uint16)
    vrt = os.path.join(work, "nulls.vrt")
    subprocess.run(["gdal_translate", "-q", "-of", "VRT", "-a_srs", "EPSG:32655", "-a_nodata",
                    "9999"] + wd.gcp_args(points) + [os.path.join(work, "nulls"), vrt],
                   check=True)
    genv = os.path.join(work, "nulls_gdal.env")
    subprocess.run(["gdalwarp", "-q", "-order", "1", "-r", "near", "-et", "0", "-dstnodata", "0",
                    "-te", *map(repr, box), "-tr", "10", "10", "-of", "ENVI", vrt, genv],
                   check=True)
    g = np.fromfile(genv, dtype=np.uint16).reshape(o.shape)
    # The input cell under every output cell centre, from the turn the points come from.
    a = math.radians(20)
    lines, cells = o.shape
    ys, xs = np.mgrid[0:lines, 0:cells].astype(np.float64)
    e = box[0] + (xs + 0.5) * 10 - E0
    n = box[3] - (ys + 0.5) * 10 - N0
    px = (e * math.cos(a) + n * math.sin(a)) / 10
    py = (e * math.sin(a) - n * math.cos(a)) / 10
    inside = (px >= 0) & (py >= 0) & (px < 400) & (py < 300)
    under = np.where(inside, data[np.clip(py.astype(int), 0, 299), np.clip(px.astype(int), 0,
                                                                              399)], 1)
    null, zero = under == 9999, inside & (under == 0)
    rest = ~zero
    share = (o[rest] == g[rest]).mean()
    print(f"nulls: {null.sum()} null and {zero.sum()} zero input cells sampled, "
          f"{share * 100:.3f} % of the others equal to gdalwarp")
    if h.get("NullCellValue") != "0" or null.sum() < 1000 or zero.sum() < 50 or \
            np.any(o[null] != 0) or np.any(o[zero] != 1) or np.any(g[zero] != 0) or share < 0.999:
        wd.fail("nulls and the substitute are not written as the rules say")


def real_scan(work):
    data = (wd.texture(300, 400, 3, 0, 1000, np.float64) + 0.25).astype(np.float32)
    points = wd.affine_turn_points(20, 10.0, E0, N0, 400, 300)
    wd.write_dataset(os.path.join(work, "real.kss"), data,
                     warp=wd.warp_block("Polynomial", points, "WGS84", "NUTM55", "EN"))
    box = (E0 + 1100, N0 - 2830, E0 + 4800, N0 + 400)
    o, h = ours(work, "real", ["-tpoly", "-o1", "-sbilinear", "-w5", "-h5"], box, np.float32)
    g, gt = gdalwarp(work, "real", points, 1, "bilinear", box, 5.0, np.float32)
    same_geometry(h, gt, g.shape, "bilinear")
    # The input position of every output cell centre, from the turn the points come from.
    a = math.radians(20)
    lines, cells = o.shape
    ys, xs = np.mgrid[0:lines, 0:cells].astype(np.float64)
    e = box[0] + (xs + 0.5) * 5 - E0
    n = box[3] - (ys + 0.5) * 5 - N0
    px = (e * math.cos(a) + n * math.sin(a)) / 10
    py = -(-e * math.sin(a) + n * math.cos(a)) / 10
    inner = (px > 2) & (py > 2) & (px < 398) & (py < 298)
    diff = np.abs(o[inner].astype(np.float64) - g[inner])
    print(f"bilinear: {inner.sum()} interior cells, largest difference {diff.max():.2e}")
    if diff.max() > 1e-3:
        wd.fail("bilinear differs from gdalwarp")
    oc, _ = ours(work, "real", ["-tpoly", "-o1", "-scubic", "-w5", "-h5"], box, np.float32,
                 "cubic")
    far = (px >= 3.5) & (py >= 3.5) & (px < 396) & (py < 296)
    worst = np.abs(oc[far].astype(np.float64) - wd.cubic(data, px[far], py[far])).max()
    count = far.sum()
    print(f"cubic: {count} interior cells, largest difference {worst:.2e}")
    if worst > 1e-3:
        wd.fail("cubic convolution differs")


def geotiff(work):
    """The native runs again into GeoTIFF files: GDAL reads the same cells under the native
    header's geotransform, bands as the colour modes give them, LZW only when asked for, and
    listgeo the UTM zone of the output space."""
    rgb = np.stack([wd.texture(300, 400, seed) for seed in (4, 5, 6)])
    points = wd.affine_turn_points(20, 10.0, E0, N0, 400, 300)
    wd.write_dataset(os.path.join(work, "rgb.kss"), rgb,
                     warp=wd.warp_block("Polynomial", points, "WGS84", "NUTM55", "EN"))
    box = (E0 + 1100, N0 - 2830, E0 + 4800, N0 + 400)
    nearest = ["-tpoly", "-o1", "-snearest", "-w10", "-h10"]
    cases = [  # input, switches, cell type, colour interpretation of the bands, LZW
        ("turn", nearest, np.uint8, ["Gray"], False),
        ("turn", nearest + ["-qTiffCompression=lzw"], np.uint8, ["Gray"], True),
        ("real", ["-tpoly", "-o1", "-sbilinear", "-w5", "-h5"], np.float32, ["Gray"], False),
        ("rgb", nearest + ["-qtiffcompression=LZW"], np.uint8, ["Red", "Green", "Blue"], True),
    ]
    for i, (name, args, dtype, colours, lzw) in enumerate(cases):
        native, h = ours(work, name, args, box, dtype, f"native{i}")
        tif = os.path.join(work, f"{name}_{i}.tif")
        p = wd.run([wd.ksswarp()] + args + extent_words(box) +
                   [os.path.join(work, name + ".kss"), tif])
        if p.returncode != 0:
            wd.fail(f"GeoTIFF {args}: {p.returncode}\n{p.stdout}{p.stderr}")
        info = json.loads(subprocess.run(["gdalinfo", "-json", tif], capture_output=True,
                                         text=True, check=True).stdout)
        want = [float(h["Eastings"]), float(h["Xdimension"]), 0.0, float(h["Northings"]), 0.0,
                -float(h["Ydimension"])]
        if info["geoTransform"] != want or info["size"] != [native.shape[-1], native.shape[-2]]:
            wd.fail(f"{tif}: {info['geoTransform']} {info['size']}, header {want} {native.shape}")
        if [b["colorInterpretation"] for b in info["bands"]] != colours:
            wd.fail(f"{tif}: bands {[b['colorInterpretation'] for b in info['bands']]}")
        compression = info["metadata"].get("IMAGE_STRUCTURE", {}).get("COMPRESSION")
        if compression != ("LZW" if lzw else None):
            wd.fail(f"{tif}: compression {compression} after {args}")
        cells = wd.gdal_read(tif)
        if not np.array_equal(cells.reshape(native.shape), native):
            wd.fail(f"{tif}: GDAL reads other cells than the native output holds")
        geo = subprocess.run(["listgeo", tif], capture_output=True, text=True, check=True).stdout
        if "PCS = 32655 (WGS 84 / UTM zone 55N)" not in geo:
            wd.fail(f"{tif}: listgeo finds no WGS 84 / UTM 55N\n{geo}")
        beside = wd.read_header(tif[:-4] + ".kss")
        if beside["DataFile"] != os.path.basename(tif) or beside["DataSetType"] != "Translated":
            wd.fail(f"{tif}: header beside it names {beside['DataFile']} {beside['DataSetType']}")
    print(f"GeoTIFF: {len(cases)} outputs equal to the native ones, as GDAL and listgeo read them")


def main():
    with tempfile.TemporaryDirectory(dir=os.environ.get("KSMTMP")) as work:
        turn_scan(work)
        quadratic_scan(work)
        spaces_and_orders(work)
        nulls(work)
        real_scan(work)
        geotiff(work)
    print("OK")


if __name__ == "__main__":
    main()
