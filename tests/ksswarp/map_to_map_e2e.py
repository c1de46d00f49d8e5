"""Map-to-map rectification through the installed ksswarp: a UTM 55 dataset into UTM 56 against
gdalwarp over the same grid, the fast mode against the exact one, the default extents against
cs2cs, real cells into UTM 56 and into latitude/longitude under every sampling against gdalwarp
and the convolution at the input positions PROJ gives, extents in latitude/longitude against
PROJ, and the refusals of RAW spaces."""

import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from osgeo import gdal, osr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import warp_data as wd  # noqa: E402

E0, N0, CELL, SIDE = 690000.0, 5000000.0, 30.0, 300


def warp(work, args, out):
    return wd.rectify(args, os.path.join(work, "utm55.kss"), os.path.join(work, out))


def resampled_targets(work):
    """Real cells carried exactly from UTM 55 into UTM 56 and into GEODETIC latitude/longitude
    (cell size in radians, the header's in degrees), from GEODETIC into UTM 55 south, from ED50
    into WGS 84 (PROJ given the datum shift of our tables) and from a grid turned by 20 degrees:
    nearest neighbour equal to gdalwarp's, bilinear within 0.05 of gdalwarp's and cubic
    convolution of the convolution at the input positions that PROJ gives, at least a cell
    (three for cubic) inside the input's edges; cells off the input are null."""
    data = (wd.texture(SIDE, SIDE, 10, 0, 1000, np.float64) + 0.25).astype(np.float32)
    ed50 = "+proj=utm +zone=32 +ellps=intl +towgs84=-87,-98,-121,0,0,0,0 +units=m +no_defs"
    sources = {  # name: datum, projection, coordinate type, GDAL's space, origin, cell, turn
        "real55": ("WGS84", "NUTM55", "EN", "EPSG:32655", (E0, N0), (CELL, CELL), 0.0),
        "geo": ("WGS84", "GEODETIC", "LL", "EPSG:4326", (146.5, -37.2), (0.0005, 0.0005), 0.0),
        "ed50": ("ED50", "NUTM32", "EN", ed50, (480000.0, 5500000.0), (CELL, CELL), 0.0),
        "turned": ("WGS84", "NUTM55", "EN", "EPSG:32655", (E0, N0), (CELL, CELL), 20.0),
    }
    gdal.UseExceptions()
    for name, (datum, projection, ctype, space, origin, cell, turn) in sources.items():
        wd.write_dataset(os.path.join(work, name + ".kss"), data, datum, projection, ctype,
                         cell, origin, rotation_deg=turn)
        vrt = os.path.join(work, name + ".vrt")
        subprocess.run(["gdal_translate", "-q", "-of", "VRT", "-a_srs", space,
                        os.path.join(work, name), vrt], check=True)
        c, s = math.cos(math.radians(turn)), math.sin(math.radians(turn))
        gdal.Open(vrt, gdal.GA_Update).SetGeoTransform(
            (origin[0], cell[0] * c, -cell[1] * s, origin[1], -cell[0] * s, -cell[1] * c))
    geo = ["-pGEODETIC", "-cLL", f"-w{math.radians(0.0004)!r}", f"-h{math.radians(0.0003)!r}"]
    cases = [("real55", "utm56", "EPSG:32656", ["-pNUTM56"]),
             ("real55", "geodetic", "EPSG:4326", geo),
             ("geo", "utm55s", "EPSG:32755", ["-pSUTM55", "-cEN", "-w40", "-h40"]),
             # Extents around the input's, whose shift by the datum change is a few cells.
             ("ed50", "wgs84", "EPSG:32632",
              ["-pNUTM32", "-j478000", "-k5502000", "-l491000", "-m5489000"]),
             ("turned", "turned56", "EPSG:32656", ["-pNUTM56"])]
    for source, target, space, args in cases:
        source_space, origin, cell, turn = sources[source][3:7]
        c, s = math.cos(math.radians(turn)), math.sin(math.radians(turn))
        spaces = []
        for text in (space, source_space):
            srs = osr.SpatialReference()
            srs.SetFromUserInput(text)
            srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
            spaces.append(srs)
        for sampling in ("nearest", "bilinear", "cubic"):
            label = f"{source} to {target} ({sampling})"
            out = os.path.join(work, f"{target}_{sampling}.kss")
            o, h = wd.rectify(["-tmap", "-dWGS84", "-z", f"-s{sampling}"] + args,
                              os.path.join(work, source + ".kss"), out, np.float32)
            x0, y0 = wd.registration(out)
            cw, ch = float(h["Xdimension"]), float(h["Ydimension"])
            lines, cells = o.shape
            ys, xs = np.mgrid[0:lines, 0:cells].astype(np.float64)
            centres = np.column_stack([(x0 + (xs + 0.5) * cw).ravel(),
                                       (y0 - (ys + 0.5) * ch).ravel()])
            back = np.array(osr.CoordinateTransformation(*spaces).TransformPoints(
                centres.tolist()))
            du, dv = back[:, 0] - origin[0], origin[1] - back[:, 1]
            px = ((du * c + dv * s) / cell[0]).reshape(o.shape)
            py = ((dv * c - du * s) / cell[1]).reshape(o.shape)
            edge = 3 if sampling == "cubic" else 1
            inner = (px > edge) & (py > edge) & (px < SIDE - edge) & (py < SIDE - edge)
            outside = (px < -0.01) | (py < -0.01) | (px > SIDE + 0.01) | (py > SIDE + 0.01)
            if inner.sum() < SIDE * SIDE // 2 or outside.sum() < 1000 or np.any(o[outside] != 0):
                wd.fail(f"{label}: {inner.sum()} cells inside, "
                        f"{(o[outside] != 0).sum()} of {outside.sum()} outside not null")
            if sampling == "cubic":
                want = wd.cubic(data, px[inner], py[inner])
            else:
                genv = os.path.join(work, f"{target}_{sampling}.env")
                # Scales of 1: gdalwarp widens its kernel where a chunk's source window is
                # larger than the chunk, which a change of zone makes it everywhere.
                resampling = "near" if sampling == "nearest" else sampling
                subprocess.run(["gdalwarp", "-q", "-s_srs", source_space, "-t_srs", space, "-r",
                                resampling, "-et", "0", "-wo", "XSCALE=1", "-wo", "YSCALE=1",
                                "-te", repr(x0), repr(y0 - lines * ch), repr(x0 + cells * cw),
                                repr(y0), "-ts", str(cells), str(lines), "-of", "ENVI",
                                os.path.join(work, source + ".vrt"), genv], check=True)
                want = np.fromfile(genv, dtype=np.float32).reshape(o.shape)[inner]
            got = o[inner].astype(np.float64)
            if sampling == "nearest":
                share = (got == want).mean()
                print(f"{label}: {inner.sum()} cells, {share * 100:.3f} % equal")
                if share < 0.999:
                    wd.fail(f"{label} differs from gdalwarp")
            else:
                worst = np.abs(got - want).max()
                print(f"{label}: {inner.sum()} cells, largest difference {worst:.2e}")
                if worst > 0.05:
                    wd.fail(f"{label} differs")


def latlong_extents(work):
    """Extents given in latitude and longitude (-i) place the output where they say, in
    latitude/longitude and in UTM 56, as PROJ places those corners."""
    utm55, geo, utm56 = (osr.SpatialReference() for _ in range(3))
    for srs, text in ((utm55, "EPSG:32655"), (geo, "EPSG:4326"), (utm56, "EPSG:32656")):
        srs.SetFromUserInput(text)
        srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    lon, lat = osr.CoordinateTransformation(utm55, geo).TransformPoint(
        E0 + SIDE * CELL / 2, N0 - SIDE * CELL / 2)[:2]
    left, right, top, bottom = lon - 0.02, lon + 0.02, lat + 0.015, lat - 0.015
    args = ["-tmap", "-dWGS84", "-i", f"-j{left!r}E", f"-k{top!r}N", f"-l{right!r}",
            f"-m{bottom!r}"]
    cell = math.radians(0.0004)
    projected = osr.CoordinateTransformation(geo, utm56)
    cases = [("ll_extents.kss", ["-pGEODETIC", "-cLL", f"-w{cell!r}", f"-h{cell!r}"],
              (left, top), (right, bottom), 1e-5),
             ("utm_extents.kss", ["-pNUTM56", "-w30", "-h30"],
              projected.TransformPoint(left, top)[:2], projected.TransformPoint(right, bottom)[:2],
              0.01)]
    for name, space, (x0, y0), (x1, y1), tolerance in cases:
        o, h = warp(work, args + space, name)
        rx, ry = wd.registration(os.path.join(work, name))
        lines, cells = o.shape
        width = float(h["Xdimension"]) * cells
        height = float(h["Ydimension"]) * lines
        if abs(rx - x0) > tolerance or abs(ry - y0) > tolerance or \
                abs(rx + width - x1) > float(h["Xdimension"]) or \
                abs(ry - height - y1) > float(h["Ydimension"]):
            wd.fail(f"{name}: output from ({rx}, {ry}) over {width} x {height}, "
                    f"expected ({x0}, {y0}) to ({x1}, {y1})")
        print(f"{name}: latitude/longitude extents from ({rx}, {ry}), {cells} x {lines} cells")


def main():
    with tempfile.TemporaryDirectory(dir=os.environ.get("KSMTMP")) as work:
        data = wd.texture(SIDE, SIDE, 8)
        wd.write_dataset(os.path.join(work, "utm55.kss"), data, "WGS84", "NUTM55", "EN",
                         (CELL, CELL), (E0, N0))
        wd.write_envi_header(os.path.join(work, "utm55"), data[np.newaxis], (E0, N0), (CELL, CELL),
                             55)
        exact, h = warp(work, ["-tmap", "-pNUTM56", "-dWGS84", "-z"], "exact.kss")
        lines, cells = exact.shape
        x0, y0 = float(h["Eastings"]), float(h["Northings"])
        cw, ch = float(h["Xdimension"]), float(h["Ydimension"])
        if h["Projection"] != "NUTM56" or h["Datum"] != "WGS84":
            wd.fail(f"output space {h['Datum']} {h['Projection']}")
        genv = os.path.join(work, "g56.env")
        subprocess.run(["gdalwarp", "-q", "-s_srs", "EPSG:32655", "-t_srs", "EPSG:32656", "-r",
                        "near", "-et", "0", "-te", repr(x0), repr(y0 - lines * ch),
                        repr(x0 + cells * cw), repr(y0), "-ts", str(cells), str(lines), "-of",
                        "ENVI", os.path.join(work, "utm55"), genv], check=True)
        g = np.fromfile(genv, dtype=np.uint8).reshape(lines, cells)
        share = (exact == g).mean()
        print(f"exact mode: {lines} x {cells}, {share * 100:.3f} % equal to gdalwarp")
        if share < 0.999 or (exact == 0).sum() < 1000:
            wd.fail("map-to-map differs from gdalwarp")
        fast, _ = warp(work, ["-tmap", "-pNUTM56", "-dWGS84"], "fast.kss")
        differ = (fast != exact).mean()
        print(f"fast mode: {differ * 100:.3f} % of the cells differ from the exact mode")
        if differ > 0.01:
            wd.fail("fast mode strays from the exact one")
        # The default extents hold the input's corners carried into zone 56.
        corners = "".join(f"{E0 + i * SIDE * CELL} {N0 - j * SIDE * CELL}\n"
                          for i in (0, 1) for j in (0, 1))
        out = subprocess.run(["cs2cs", "-f", "%.3f", "+proj=utm", "+zone=55", "+datum=WGS84",
                              "+to", "+proj=utm", "+zone=56", "+datum=WGS84"], input=corners,
                             capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            e, n = (float(v) for v in line.split()[:2])
            if not (x0 <= e <= x0 + cells * cw and y0 - lines * ch <= n <= y0):
                wd.fail(f"corner ({e}, {n}) outside the default extents")
        resampled_targets(work)
        latlong_extents(work)
        # Refusals.
        raw = wd.texture(20, 20, 9)
        wd.write_dataset(os.path.join(work, "raw.kss"), raw)
        for args, source, text in (
                (["-tmap", "-pNUTM56"], "raw.kss",
                 "Cannot perform Map-to-map transformation on a dataset with RAW datum or "
                 "projection"),
                (["-tmap", "-dRAW"], "utm55.kss",
                 "Cannot perform Map-to-map transformation to a RAW datum or projection")):
            p = wd.run([wd.ksswarp()] + args + [os.path.join(work, source),
                                                os.path.join(work, "refused.kss")])
            if p.returncode != 1 or p.stderr != text + "\n" or p.stdout != text + "\n":
                wd.fail(f"{args} {source}: {p.returncode} {p.stderr!r}")
            if os.path.exists(os.path.join(work, "refused.kss")):
                wd.fail("a refused run wrote a header")
    print("OK")


if __name__ == "__main__":
    main()
