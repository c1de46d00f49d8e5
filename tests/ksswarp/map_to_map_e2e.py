"""Map-to-map rectification through the installed ksswarp: a UTM 55 dataset into UTM 56 against
gdalwarp over the same grid, the fast mode against the exact one, the default extents against
cs2cs, and the refusals of RAW spaces."""

import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import warp_data as wd  # noqa: E402

E0, N0, CELL, SIDE = 690000.0, 5000000.0, 30.0, 300


def warp(work, args, out):
    return wd.rectify(args, os.path.join(work, "utm55.kss"), os.path.join(work, out))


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
