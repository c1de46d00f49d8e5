#!/usr/bin/env python3
"""ksm_grid against GDAL: the triangulated grid of 600 scattered points of a non-planar surface
equals gdal_grid's linear interpolation (radius 0) over the same cells to 1e-3 wherever both
fill, with the same null cells except at most 0.5 % along the hull; the extents are the points'
union widened by half a cell. A minimum-curvature band with two tensions that GMT's surface
cannot take fails with its message and leaves no file; a kill request while the data file is
written leaves the old dataset as it was."""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

BIN = os.environ["KESTRUM_BIN"]
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from checks import beside_names, takes_kill_requests  # noqa: E402
from grid_projects import NULL, write_project  # noqa: E402
CELL = 50.0


def fail(text):
    print("FAIL:", text, file=sys.stderr)
    sys.exit(1)


def project(path, points, output, interpolation="Triangle", cell=CELL, band="Heights", params=""):
    write_project(path, points, output, interpolation, cell, "NUTM55", band, params)


def read_doubles(path):
    data = open(path, "rb").read()
    return struct.unpack(f"<{len(data) // 8}d", data)


def main():
    work = tempfile.mkdtemp(prefix="ksmgrid.", dir=os.environ.get("KSMTMP"))
    try:
        pts = os.path.join(work, "pts.xyz")
        with open(pts, "w") as f:
            subprocess.run([sys.executable, os.path.join(HERE, "grid_points.py"), "600", "7",
                            "500000", "6000000", "5000", "4000"], stdout=f, check=True)
        xyz = [tuple(map(float, l.split())) for l in open(pts)]
        xs, ys = [p[0] for p in xyz], [p[1] for p in xyz]
        tlx, tly = min(xs) - CELL / 2, max(ys) + CELL / 2
        brx, bry = max(xs) + CELL / 2, min(ys) - CELL / 2
        cells, lines = round((brx - tlx) / CELL), round((tly - bry) / CELL)
        kgp, out = os.path.join(work, "p.kgp"), os.path.join(work, "grid.kss")
        project(kgp, pts, out)
        r = subprocess.run([os.path.join(BIN, "ksm_grid"), kgp], capture_output=True, text=True)
        if r.returncode != 0:
            fail(f"ksm_grid: {r.returncode} {r.stderr}")
        header = open(out).read()
        for want in ("Heights", "IEEE8ByteReal"):
            if want not in header:
                fail(f"header lacks {want}:\n{header}")
        ours = read_doubles(os.path.join(work, "grid"))
        if len(ours) != cells * lines:
            fail(f"{len(ours)} cells, expected {cells} x {lines}")
        csv = os.path.join(work, "pts.csv")
        with open(csv, "w") as f:
            f.write("X,Y,Z\n")
            for p in xyz:
                f.write(f"{p[0]:.3f},{p[1]:.3f},{p[2]:.6f}\n")
        vrt = os.path.join(work, "pts.vrt")
        with open(vrt, "w") as f:
            f.write(f"""<OGRVRTDataSource><OGRVRTLayer name="pts"><SrcDataSource>{csv}</SrcDataSource>
<GeometryType>wkbPoint</GeometryType>
<GeometryField encoding="PointFromColumns" x="X" y="Y" z="Z"/></OGRVRTLayer></OGRVRTDataSource>
""")
        gdal = os.path.join(work, "gdal.raw")
        subprocess.run(["gdal_grid", "-q", "-zfield", "Z", "-a",
                        f"linear:radius=0:nodata={NULL}", "-txe", repr(tlx),
                        repr(tlx + cells * CELL), "-tye", repr(tly), repr(tly - lines * CELL),
                        "-outsize", str(cells), str(lines), "-ot", "Float64", "-of", "ENVI",
                        "-l", "pts", vrt, gdal], check=True)
        theirs = read_doubles(gdal)
        both = differ = worst = 0
        for a, b in zip(ours, theirs):
            if (a == NULL) != (b == NULL):
                differ += 1
            elif a != NULL:
                both += 1
                worst = max(worst, abs(a - b))
        filled = sum(1 for b in theirs if b != NULL)
        if both < 0.8 * cells * lines or filled == 0:
            fail(f"only {both} cells filled by both of {cells * lines}")
        if worst > 1e-3:
            fail(f"largest difference {worst}")
        if differ > 0.005 * filled:
            fail(f"{differ} null cells differ of {filled}")
        print(f"grid {cells} x {lines}: {both} cells agree to {worst:.2e}, {differ} null cells differ")

        # A band that cannot be gridded is refused and leaves nothing.
        out2 = os.path.join(work, "minc.kss")
        project(kgp, pts, out2, interpolation="Mincurve", band="Survey",
                params="\t\t\tMinCurveParams Begin\n\t\t\t\tInteriorTension = 0.35\n"
                "\t\t\t\tBoundTension = 0.1\n\t\t\tMinCurveParams End\n")
        r = subprocess.run([os.path.join(BIN, "ksm_grid"), kgp], capture_output=True, text=True)
        want = ("Band 1 (Survey): GMT's surface takes an interior and a boundary tension only "
                "when they are equal or one of them is 0")
        if r.returncode != 1 or want not in r.stderr:
            fail(f"two tensions: {r.returncode} {r.stderr!r}")
        if os.path.exists(out2) or os.path.exists(os.path.join(work, "minc")):
            fail("a refused run left files")

        # Lines that hold no point (a title and a broken line; comments and blank lines are
        # no loss) are told of, with the first of them; the other points give the same grid.
        rough = os.path.join(work, "rough.xyz")
        body = open(pts).read().splitlines(True)
        with open(rough, "w") as f:
            f.writelines(["x y height\n", "# surveyed\n", "\n"] + body[:300]
                         + ["500100 6000100 n/a\n"] + body[300:])
        out3 = os.path.join(work, "rough.kss")
        project(kgp, rough, out3)
        r = subprocess.run([os.path.join(BIN, "ksm_grid"), kgp], capture_output=True, text=True)
        want = (f'ksm_grid: 2 lines of {rough} could not be read and were skipped, the first: '
                '"x y height"\n')
        if r.returncode != 0 or r.stderr != want:
            fail(f"skipped lines: {r.returncode} {r.stderr!r}")
        if read_doubles(os.path.join(work, "rough")) != ours:
            fail("the readable points of a file with unreadable lines grid otherwise")

        # A kill request during a long run, once the new data file is being written beside an
        # old dataset, puts the old one back byte for byte and leaves nothing else.
        many = os.path.join(work, "many.xyz")
        with open(many, "w") as f:
            subprocess.run([sys.executable, os.path.join(HERE, "grid_points.py"), "200000", "3",
                            "500000", "6000000", "5000", "4000"], stdout=f, check=True)
        out3 = os.path.join(work, "big.kss")
        olds = {out3: b"the old header\n", os.path.join(work, "big"): b"the old data\n" * 99}
        for path, data in olds.items():
            with open(path, "wb") as f:
                f.write(data)
        project(kgp, many, out3, cell=1.0)
        before = sorted(os.listdir(work))
        child = subprocess.Popen([os.path.join(BIN, "ksm_grid"), kgp], stderr=subprocess.PIPE)
        if not takes_kill_requests(child.pid):
            fail("ksm_grid never took kill requests")

        def writing():
            # The new data file, written beside the old one under a name of the run's own.
            for n in beside_names(work, child.pid):
                try:
                    if n.startswith(".big.tmp") and os.path.getsize(os.path.join(work, n)) > 0:
                        return True
                except OSError:
                    pass
            return False
        deadline = time.time() + 240
        while child.poll() is None and not writing() and time.time() < deadline:
            time.sleep(0.002)
        child.send_signal(signal.SIGTERM)
        status = child.wait(60)
        if status != 1:
            fail(f"killed run ended with {status}")
        for path, data in olds.items():
            if open(path, "rb").read() != data:
                fail(f"a killed run changed {path}")
        if sorted(os.listdir(work)) != before:
            fail(f"a killed run left {sorted(set(os.listdir(work)) - set(before))}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
