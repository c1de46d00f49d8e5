#!/usr/bin/env python3
"""ksm_grid's Akima bands. On scattered points of a plane, a quadratic and a cubic the grid
equals the surface (Akima's quintics with cubic-exact partial derivatives reproduce them), and
on five points of a plane, too few for a cubic, the plane. On 1,000 points sampled from the
Olinda DEM it equals, to 1e-6 of the z range, Akima's quintic (Akima 1978, TOMS 526) built here
with numpy from the partial derivatives that R's interp::locpoly estimates by local cubic
regression with a uniform kernel and the same fixed bandwidth; and it is compared with
interp(..., method = "akima") itself with those settings, whose own quintic does not reproduce a
quadratic, within the gap measured between the two. (1,000 points, not 2,500: locpoly's time
per point grows with the square of the point count, about a second a point at 2,500.)"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from scipy.spatial import Delaunay

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from ksm_grid_olinda import CELL, NULL, points_of_dem, project  # noqa: E402
from sample_checks import check, finish, sample  # noqa: E402

BIN = os.environ["KESTRUM_BIN"]

MONOMIALS = [(j, k) for j in range(6) for k in range(6 - j)]


def run_grid(work, name, xyz):
    """ksm_grid with one Akima band over the points; the grid and its cell centres."""
    pts = os.path.join(work, name + ".xyz")
    np.savetxt(pts, xyz, fmt=["%.3f", "%.3f", "%.9f"])
    xyz = np.loadtxt(pts)
    tlx, tly = xyz[:, 0].min() - CELL / 2, xyz[:, 1].max() + CELL / 2
    brx, bry = xyz[:, 0].max() + CELL / 2, xyz[:, 1].min() - CELL / 2
    cells, lines = round((brx - tlx) / CELL), round((tly - bry) / CELL)
    kgp, out = os.path.join(work, name + ".kgp"), os.path.join(work, name + ".kss")
    project(kgp, pts, out, "Akima")
    r = subprocess.run([os.path.join(BIN, "ksm_grid"), kgp], capture_output=True, text=True)
    if not check(r.returncode == 0, f"ksm_grid {name}: {r.returncode} {r.stderr}"):
        return xyz, None, None
    grid = np.fromfile(os.path.join(work, name), "<f8").reshape(lines, cells)
    gx, gy = np.meshgrid(tlx + (np.arange(cells) + 0.5) * CELL,
                         tly - (np.arange(lines) + 0.5) * CELL)
    return xyz, grid, np.column_stack([gx.ravel(), gy.ravel()])


def bandwidths(xyz):
    """The regression's bandwidth for each point, as a fraction of the x and y ranges: about 30
    points in the box on average, widened by half until the open box holds the ten points a
    cubic needs."""
    n = len(xyz)
    h = min(0.5, np.sqrt(30.0 / n) / 2)
    sx, sy = np.ptp(xyz[:, 0]), np.ptp(xyz[:, 1])
    out = np.empty(n)
    for i in range(n):
        f = 1.0
        while True:
            inside = ((np.abs(xyz[:, 0] - xyz[i, 0]) < f * h * sx)
                      & (np.abs(xyz[:, 1] - xyz[i, 1]) < f * h * sy)).sum()
            if inside >= 10 or f * h > 1:
                break
            f *= 1.5
        out[i] = f * h
    return h, out


def r_partials(work, xyz, hs):
    """zx, zy, zxx, zxy, zyy at every point from interp::locpoly: uniform kernel, degree 3, the
    point's fixed bandwidth."""
    data = os.path.join(work, "r_points.txt")
    np.savetxt(data, np.column_stack([xyz, hs]), fmt="%.17g")
    result = os.path.join(work, "r_partials.txt")
    script = f"""suppressMessages(library(interp))
d <- read.table("{data}")
out <- matrix(NA_real_, nrow(d), 5)
# locpoly (interp 1.1.3) evaluates output = "points" at the first length(xo) data points,
# whatever xo holds, with its bandwidth a fraction of the data's ranges: at all of them, each
# bandwidth's rows kept for its points.
for (h in unique(d$V4)) {{
  at <- which(d$V4 == h)
  p <- locpoly(d$V1, d$V2, d$V3, xo = d$V1, yo = d$V2, output = "points", pd = "all",
               kernel = "uniform", degree = 3, h = c(h, h), solver = "QR")
  out[at, ] <- cbind(p$zx, p$zy, p$zxx, p$zxy, p$zyy)[at, ]
}}
write.table(out, "{result}", row.names = FALSE, col.names = FALSE)
"""
    subprocess.run(["Rscript", "-e", script], check=True, env=r_environment(work))
    return np.loadtxt(result)


def r_environment(work):
    """R's session folder in the test's own: R leaves it behind in a temporary directory whose
    path it cannot remove (a space or a letter outside ASCII in it). Its allocations on huge
    pages: interp 1.1.3 copies its point count squared of neighbour tables (12 MB for 1,000
    points) into each of its local regressions, thousands of them, and on small pages the copies
    cost a third more processor time; the numbers are the same."""
    return dict(os.environ, TMPDIR=work, GLIBC_TUNABLES="glibc.malloc.hugetlb=1")


def r_akima(work, xyz, h, at):
    """interp(..., method = "akima") at the points `at`, with the same estimator settings."""
    data, where = os.path.join(work, "r_in.txt"), os.path.join(work, "r_at.txt")
    np.savetxt(data, xyz, fmt="%.17g")
    np.savetxt(where, at, fmt="%.17g")
    result = os.path.join(work, "r_akima.txt")
    script = f"""suppressMessages(library(interp))
d <- read.table("{data}"); o <- read.table("{where}")
r <- interp(d$V1, d$V2, d$V3, xo = o$V1, yo = o$V2, output = "points", method = "akima",
            kernel = "uniform", degree = 3, h = c({h!r}, {h!r}), solver = "QR",
            baryweight = FALSE, smoothpde = FALSE)
write.table(r$z, "{result}", row.names = FALSE, col.names = FALSE)
"""
    subprocess.run(["Rscript", "-e", script], check=True, env=r_environment(work))
    return np.genfromtxt(result)


def derivative_rows(u, v, p, q):
    """Rows (one per point) of the p-th u-, q-th v-derivative of the 21 monomials."""
    u, v = np.broadcast_arrays(np.asarray(u, float), np.asarray(v, float))
    rows = np.zeros(u.shape + (21,))
    for i, (j, k) in enumerate(MONOMIALS):
        if j < p or k < q:
            continue
        c = np.prod([j - t for t in range(p)]) * np.prod([k - t for t in range(q)])
        rows[..., i] = c * u ** (j - p) * v ** (k - q)
    return rows


def akima_quintics(P, Z, D):
    """Akima's quintic on each triangle (arrays of vertices P (t, 3, 2), heights Z (t, 3) and
    partials D (t, 3, 5)), in the triangle's coordinates u, v with vertices (0,0), (1,0), (0,1):
    value, gradient and Hessian at the vertices and, on each edge, a derivative perpendicular to
    it that is a cubic of the edge's parameter."""
    t = len(P)
    a, b = P[:, 1, 0] - P[:, 0, 0], P[:, 2, 0] - P[:, 0, 0]
    c, d = P[:, 1, 1] - P[:, 0, 1], P[:, 2, 1] - P[:, 0, 1]
    A, B = np.zeros((t, 21, 21)), np.zeros((t, 21))
    corners = [(0.0, 0.0), (1.0, 0.0), (0.0, 1.0)]
    row = 0
    for k, (u, v) in enumerate(corners):
        zx, zy, zxx, zxy, zyy = (D[:, k, m] for m in range(5))
        for (p, q), value in [((0, 0), Z[:, k]), ((1, 0), a * zx + c * zy),
                              ((0, 1), b * zx + d * zy),
                              ((2, 0), a * a * zxx + 2 * a * c * zxy + c * c * zyy),
                              ((1, 1), a * b * zxx + (a * d + b * c) * zxy + c * d * zyy),
                              ((0, 2), b * b * zxx + 2 * b * d * zxy + d * d * zyy)]:
            A[:, row] = derivative_rows(u, v, p, q)
            B[:, row] = value
            row += 1
    for k in range(3):
        (ua, va), (ub, vb) = corners[k], corners[(k + 1) % 3]
        ex = a * (ub - ua) + b * (vb - va)
        ey = c * (ub - ua) + d * (vb - va)
        det = a * d - b * c
        du, dv = (d * -ey - b * ex) / det, (-c * -ey + a * ex) / det
        r = np.zeros((t, 21))
        for s, w in enumerate([1, -4, 6, -4, 1]):
            u, v = ua + (ub - ua) * s / 4, va + (vb - va) * s / 4
            r += w * (du[:, None] * derivative_rows(u, v, 1, 0)
                      + dv[:, None] * derivative_rows(u, v, 0, 1))
        A[:, row] = r / np.abs(r).max(axis=1, keepdims=True)
        row += 1
    return np.linalg.solve(A, B)


def akima_at(xyz, D, at):
    """Akima's interpolant of the points with partials D at the points `at` (NaN outside)."""
    tri = Delaunay(xyz[:, :2])
    s = tri.find_simplex(at)
    out = np.full(len(at), np.nan)
    used, where = np.unique(s[s >= 0], return_inverse=True)
    vs = tri.simplices[used]
    q = akima_quintics(xyz[vs, :2], xyz[vs, 2], D[vs])
    inside = at[s >= 0]
    T = tri.transform[used][where]
    lam = np.einsum("nij,nj->ni", T[:, :2], inside - T[:, 2])
    # Scipy's barycentric weights are those of vertices 0 and 1; u and v weigh vertices 1 and 2.
    u, v = lam[:, 1], 1 - lam[:, 0] - lam[:, 1]
    out[s >= 0] = (q[where] * derivative_rows(u, v, 0, 0)).sum(axis=1)
    return out


def main():
    work = tempfile.mkdtemp(prefix="ksmgrid_akima.", dir=os.environ.get("KSMTMP"))
    try:
        # Polynomials of degree up to three are reproduced.
        rng = np.random.default_rng(761)
        n = 400
        # On the millimetre, as the points file holds them.
        px, py = np.round(rng.uniform(0, 6000, n), 3), np.round(rng.uniform(0, 4500, n), 3)
        u, v = px / 1000, py / 1000
        # Five points, too few for a cubic anywhere: the partial derivatives of the plane
        # through them.
        few = np.array([[0, 0], [4000, 300], [800, 3900], [4300, 4100], [2100, 1900.5]])
        xyz, ours, centres = run_grid(work, "few", np.column_stack(
            [few, 12 + 3 * few[:, 0] / 1000 - 2 * few[:, 1] / 1000]))
        if ours is not None:
            inside = Delaunay(xyz[:, :2]).find_simplex(centres) >= 0
            want = 12 + 3 * centres[inside, 0] / 1000 - 2 * centres[inside, 1] / 1000
            worst = np.abs(ours.ravel()[inside] - want).max() / np.ptp(xyz[:, 2])
            check(inside.sum() > 100 and worst <= 1e-9, f"five points: {worst} off the plane")
        for name, f in [("plane", lambda u, v: 12 + 3 * u - 2 * v),
                        ("quadratic", lambda u, v: 5 + u * u - 1.5 * u * v + 0.7 * v * v + u),
                        ("cubic", lambda u, v: 0.3 * u ** 3 - 0.2 * u * u * v + 0.4 * v ** 3
                         - u * v + 2 * v)]:
            xyz, ours, centres = run_grid(work, name, np.column_stack([px, py, f(u, v)]))
            if ours is None:
                continue
            inside = Delaunay(xyz[:, :2]).find_simplex(centres) >= 0
            got = ours.ravel()[inside]
            want = f(centres[inside, 0] / 1000, centres[inside, 1] / 1000)
            zrange = np.ptp(xyz[:, 2])
            worst = np.abs(got - want).max() / zrange
            check(worst <= 1e-9, f"{name}: Akima grid off the surface by {worst} of the z range")
            check((ours.ravel()[~inside] == NULL).all(), f"{name}: cells outside the hull filled")
            print(f"{name}: {inside.sum()} cells on the surface to {worst:.1e} of the z range")

        # The Olinda DEM's points against Akima's quintic on locpoly's partial derivatives.
        xyz, ours, centres = run_grid(work, "olinda",
                                      points_of_dem(sample("olinda_dem_utm25s.tif"), 1000, 96))
        if ours is not None:
            zrange = np.ptp(xyz[:, 2])
            h, hs = bandwidths(xyz)
            D = r_partials(work, xyz, hs)
            want = akima_at(xyz, D, centres)
            got = ours.ravel()
            inside = ~np.isnan(want)
            check((got[~inside] == NULL).all(), "olinda: cells outside the hull filled")
            worst = np.abs(got[inside] - want[inside]).max() / zrange
            check(worst <= 1e-6, f"olinda: {worst} of the z range from locpoly's Akima quintics")
            check(np.abs(got[inside] - want[inside].mean()).max() > 0.1 * zrange, "a flat grid")
            print(f"olinda: {inside.sum()} cells equal Akima's quintics on locpoly's partial "
                  f"derivatives to {worst:.1e} of the z range ({(hs > h).sum()} boxes widened)")
            theirs = r_akima(work, xyz, h, centres)
            both = inside & ~np.isnan(theirs)
            gap = np.abs(got[both] - theirs[both]) / zrange
            check(both.sum() >= 0.99 * inside.sum(), f"interp fills only {both.sum()} cells")
            print(f"olinda: interp(method = \"akima\") differs by {gap.max():.2e} of the z range "
                  f"at most, {np.median(gap):.2e} in the median, {np.quantile(gap, 0.99):.2e} "
                  f"at the 99th percentile")
            check(np.median(gap) <= 1e-3 and np.quantile(gap, 0.99) <= GAP_99,
                  f"olinda: interp's Akima differs by {np.median(gap)} of the z range in the "
                  f"median, {np.quantile(gap, 0.99)} at the 99th percentile")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    finish()


# The gap to interp 1.1.3 measured on these points is 6.6e-4 of the z range in the median and
# 0.12 at the 99th percentile (1.2 at most): interp's own quintic does not reproduce a quadratic
# even where its partial derivatives are exact (2 to 4% of the z range off on x² over 300
# points), while these quintics reproduce cubics.
GAP_99 = 0.15

main()
