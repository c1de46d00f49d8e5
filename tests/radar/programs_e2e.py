"""The installed radar programs: usage lines and refusals, texturemeasure's fourteen measures
against numpy's evaluation and skimage's graycoprops, polarimport's syntheses against numpy,
speckle's filters on a single-look speckled image and radarsim's laws on the Olinda DEM against
numpy's evaluation of the same formulas, the frames they send to a front end, and the header of
their outputs."""

import math
import os
import re
import struct
import subprocess
import sys
import tempfile

import numpy as np
from skimage.feature import graycomatrix, graycoprops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import radar_data as rd  # noqa: E402
import radar_laws as laws  # noqa: E402

failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text)


def program(name):
    return os.path.join(os.environ["KESTRUM"], "bin", "linux", name)


def frames(data):
    out, pos = [], 0
    while pos < len(data):
        (n,) = struct.unpack(">i", data[pos:pos + 4])
        text = data[pos + 4:pos + 4 + abs(n)]
        if not text.endswith(b"\0"):
            fail(f"frame without its NUL: {text!r}")
        out.append(text[:-1].decode())
        pos += 4 + abs(n)
    return out


def run(name, args, work, framed=True):
    """Status and messages; frames with a front end's channel (-X), plain text without."""
    env = dict(os.environ, KSMDSDIR=work)
    p = subprocess.run([program(name)] + args, capture_output=True, env=env, timeout=120)
    if not framed:
        return p.returncode, p.stdout.decode(), p.stderr.decode()
    return p.returncode, frames(p.stdout), frames(p.stderr)


def usage_and_refusals(work):
    for name, bad in [("speckle", ["-q", "a", "b"]), ("radarsim", ["a"]),
                      ("texturemeasure", []), ("polarimport", ["-g"]),
                      ("texturemeasure", ["-w", "5", "a", "b", "c"])]:
        # Without a front end's channel the usage line is plain text, framed with one.
        want = f"Usage: {name} switches idir/iname odir/oname\n"
        rc, out, err = run(name, bad, work, framed=False)
        if rc != 1 or err != want or "Done_Token" in out:
            fail(f"{name} {bad}: {rc} {out!r} {err!r}")
        rc, out, err = run(name, ["-X", "dummyport"] + bad, work)
        if rc != 1 or want not in err or "Done_Token" in out:
            fail(f"{name} -X {bad}: {rc} {out} {err}")
    for name, args, want in [("speckle", ["-f", "9"], "Invalid filter type: 9\n"),
                             ("speckle", ["-f", "0"], "Invalid filter type: 0\n"),
                             ("texturemeasure", ["-m", "14"], "Invalid texture_measure: 14\n"),
                             ("texturemeasure", ["-m", "-1"], "Invalid texture_measure: -1\n"),
                             ("speckle", ["-f", "5"], "speckle: Weighting is not available\n"),
                             ("speckle", ["-f", "6"],
                              "speckle: K-Nearest Neighbour Weighting is not available\n"),
                             ("speckle", ["-f", "7"],
                              "speckle: Symmetric Nearest Neighbour Weighting is not available\n"),
                             ("radarsim", ["-t", "0"],
                              "radarsim: Generic Algorithm is not available\n"),
                             ("radarsim", ["-t", "1", "-a", "90"],
                              "radarsim: JPL Algorithm is not available\n"),
                             ("radarsim", ["-t", "4"], "Invalid algorithm type: 4\n")]:
        rc, out, err = run(name, ["-X", "dummyport"] + args + ["in.kss", "out.kss"], work)
        if rc != 1 or err != [want] or "Done_Token" in out:
            fail(f"{name} {args}: {rc} {out} {err}")
        rc, out, err = run(name, args + ["in.kss", "out.kss"], work, framed=False)
        if rc != 1 or err != want:
            fail(f"{name} {args} without -X: {rc} {out!r} {err!r}")
    print("usage lines and refusals")


def glcm_measures(window_levels, vx, vy, greys):
    """numpy's evaluation of the fourteen measures over one window of quantised levels."""
    h, w = window_levels.shape
    counts = np.zeros((greys, greys))
    for ay in range(h):
        for ax in range(w):
            by, bx = ay + vy, ax + vx
            if 0 <= by < h and 0 <= bx < w:
                counts[window_levels[ay, ax], window_levels[by, bx]] += 1
    if counts.sum() == 0:
        return np.zeros(14)
    p = counts / counts.sum()
    i, j = np.meshgrid(np.arange(greys), np.arange(greys), indexing="ij")
    d = i - j
    nz = p > 0
    off = d != 0
    mu = (i * p).sum()
    return np.array([
        (d ** 2 * p).sum(), (np.abs(d) * p).sum(), -(p[nz] * np.log(p[nz])).sum(),
        (p / (1 + d ** 2)).sum(),
        (p[off] / np.abs(d[off])).sum(), (p[off] / np.abs(d[off]) ** 2).sum(),
        (p[off] / np.abs(d[off]) ** 3).sum(), p.max(), mu,
        (d * p).sum(), (d ** 2 * p).sum(), (d ** 3 * p).sum(),
        math.sqrt(((i - mu) ** 2 * p).sum()), (p ** 2).sum()])


MEASURES = ["Contrast", "Dissimilarity", "Entropy", "Homogeneity", "Inv. Moments (1st Order)",
            "Inv. Moments (2nd Order)", "Inv. Moments (3rd Order)", "Maximum Probability", "Mean",
            "Moments (1st Order)", "Moments (2nd Order)", "Moments (3rd Order)",
            "Standard Deviation", "Uniformity"]


def texture(work):
    rng = np.random.default_rng(3)
    img = (rng.integers(0, 200, size=(40, 40)) + np.arange(40)[None, :]).astype(np.uint8)
    src = rd.write_dataset(os.path.join(work, "tex.kss"), img)
    greys, ws = 16, 5
    lo, hi = int(img.min()), int(img.max())
    q = np.floor((img.astype(float) - lo) * greys / (hi - lo + 1)).astype(int)
    for vx, vy in [(2, 2), (2, 0), (-1, 3)]:
        expect = np.zeros((14, 40, 40))
        for y in range(40):
            for x in range(40):
                win = q[max(0, y - ws // 2):y + ws - ws // 2, max(0, x - ws // 2):x + ws - ws // 2]
                expect[:, y, x] = glcm_measures(win, vx, vy, greys)
        for k in range(14):
            out = os.path.join(work, f"tex_{vx}_{vy}_{k}.kss")
            rc, o, e = run("texturemeasure", ["-X", "dummyport", "-w", str(ws), "-v", str(vx), "-y",
                                              str(vy), "-g", str(greys), "-m", str(k), src, out],
                           work)
            if rc != 0 or e or "Done_Token" not in o or "COMPLETE: 100\n" not in o:
                fail(f"texturemeasure {vx},{vy} -m {k}: {rc} {o[-3:]} {e}")
                continue
            texts = header_texts(out)
            measure = MEASURES[k]
            if texts != (f"{measure} texture of {src} (window {ws}, vector {vx},{vy})", measure):
                fail(f"texturemeasure -m {k}: the output's description and band name {texts}")
            got = rd.read_dataset(out, "float32", 1, 40, 40)[0]
            if not np.allclose(got, expect[k], rtol=1e-4, atol=1e-6):
                bad = np.argwhere(~np.isclose(got, expect[k], rtol=1e-4, atol=1e-6))[0]
                fail(f"measure {k} vector {vx},{vy} at {bad}: {got[tuple(bad)]} "
                     f"numpy {expect[k][tuple(bad)]}")
            if vx == 2 and vy == 0 and k in (0, 1, 3, 13):
                prop = {0: "contrast", 1: "dissimilarity", 3: "homogeneity", 13: "ASM"}[k]
                for y in range(2, 38, 7):
                    for x in range(2, 38, 5):
                        win = q[y - 2:y + 3, x - 2:x + 3].astype(np.uint8)
                        m = graycomatrix(win, [2], [0], levels=greys, normed=True)
                        want = graycoprops(m, prop)[0, 0]
                        if not math.isclose(got[y, x], want, rel_tol=1e-4, abs_tol=1e-6):
                            fail(f"skimage {prop} at {x},{y}: {got[y, x]} {want}")
    two = rd.write_dataset(os.path.join(work, "two.kss"), np.zeros((2, 4, 4), np.uint8))
    rc, o, e = run("texturemeasure", ["-X", "dummyport", two, os.path.join(work, "t2.kss")], work)
    if rc != 1 or "The input dataset must only have a single band\n" not in e or "Done_Token" in o:
        fail(f"two bands: {rc} {o} {e}")
    with open(os.path.join(work, "tex_2_2_0.kss")) as f:
        header = f.read()
    if "DataFile" in header and "tex_2_2_0" not in header:
        fail("the output header names another data file: " + header)
    if os.path.getsize(os.path.join(work, "tex")) != 1600:
        fail("the input changed")
    print("texturemeasure: 14 measures, 3 vectors, against numpy and skimage")


def polarimport(work):
    rng = np.random.default_rng(11)
    m = rng.normal(size=(6, 7, 4, 4))
    m = (m + m.transpose(0, 1, 3, 2)).astype(np.float32).astype(float)
    src = rd.write_polarimetric(os.path.join(work, "pol.kss"), m)
    cases = [(1, dict(e=10.0, o=30.0, E=-20.0, O=120.0)), (2, dict(e=0.0, o=0.0, E=0.0, O=90.0)),
             (3, dict(e=5.0, o=5.0, E=5.0, O=5.0)), (1, dict(e=0.0, o=0.0, E=0.0, O=0.0))]
    for t, a in cases:
        out = os.path.join(work, f"pi_{t}_{a['O']}.kss")
        rc, o, e = run("polarimport", ["-X", "dummyport", "-g", str(t), "-e", str(a["e"]), "-o",
                                       str(a["o"]), "-E", str(a["E"]), "-O", str(a["O"]), src, out],
                       work)
        if rc != 0 or e or "Done_Token" not in o or "COMPLETE: 100\n" not in o:
            fail(f"polarimport -g {t}: {rc} {o} {e}")
            continue
        if t == 3:
            want = m[:, :, 0, 0]
        else:
            g_t = rd.stokes(a["o"], a["e"])
            g_r = rd.stokes(a["O"], a["E"])
            want = np.einsum("i,yxij,j->yx", g_r, m, g_t) * (4 * math.pi if t == 2 else 1)
        got = rd.read_dataset(out, "float32", 1, 6, 7)[0]
        if not np.allclose(got, want, rtol=1e-5, atol=1e-5):
            fail(f"polarimport -g {t} {a}: {got} numpy {want}")
        with open(out) as f:
            header = f.read()
        if "NrOfBands\t= 1" not in header or "IEEE4ByteReal" not in header or \
                ("DataFile" in header and os.path.basename(out)[:-4] not in header):
            fail("polarimport header: " + header)
    two = rd.write_dataset(os.path.join(work, "ptwo.kss"), np.zeros((2, 4, 4), np.float32))
    rc, o, e = run("polarimport", ["-X", "dummyport", "-g", "3", two, os.path.join(work, "p2.kss")],
                   work)
    if rc != 1 or "Done_Token" in o or not e:
        fail(f"polarimport of two bands: {rc} {o} {e}")
    rc, o, e = run("polarimport", ["-X", "dummyport", "-g", "4", src, os.path.join(work, "p4.kss")],
                   work)
    if rc != 1 or e != ["Invalid generate type: 4\n"]:
        fail(f"polarimport -g 4: {rc} {o} {e}")
    print("polarimport: types 1 to 3 against numpy")


def speckled_image():
    """512 x 512 single-look intensity: a known pattern times exponential speckle (mean 1), a
    few null cells; the flat areas and the pattern's edges are returned with it."""
    rng = np.random.default_rng(5)
    pattern = np.full((512, 512), 100.0)
    pattern[:, 256:] = 400.0
    pattern[160:352, 96:192] = 1600.0
    img = (pattern * rng.exponential(1.0, size=pattern.shape)).astype(np.float32)
    null = np.zeros(img.shape, bool)
    null[rng.integers(0, 512, 300), rng.integers(0, 512, 300)] = True
    null[0, :7] = True
    img[null] = -1.0
    flats = [(slice(20, 140), slice(20, 80)), (slice(380, 500), slice(300, 480)),
             (slice(200, 310), slice(110, 175))]
    return pattern, img, null, flats


def edge_offsets(profile, truth):
    """How far the largest step of a mean row profile near each of the pattern's steps lies from
    the pattern's own step, in cells; 0 where the step at its place ties with the largest (within
    1 %: a step spread evenly over two cells)."""
    d = np.abs(np.diff(profile))
    out = []
    for e in np.flatnonzero(np.diff(truth)):
        near = np.arange(e - 6, e + 7)
        largest = d[near].max()
        out.append(0 if d[e] >= 0.99 * largest else int(near[np.argmax(d[near])] - e))
    return out


def speckle_filters(work):
    pattern, img, null, flats = speckled_image()
    src = rd.write_dataset(os.path.join(work, "sl.kss"), img, header_extra="\t\tNullCellValue\t= -1")
    valid = ~null

    def index(a, area):
        v = a[area][valid[area]]
        return v.std() / v.mean()

    rows = slice(170, 340)
    truth = pattern[rows].mean(axis=0)
    for filt, size, p in [(1, 5, 1.0), (1, 3, 3.0), (2, 5, 1.0), (2, 7, 0.5), (3, 5, 1.0),
                          (3, 3, 2.0), (4, 5, 1.0), (4, 7, 0.7), (8, 5, 2.0), (8, 3, 1.0),
                          (8, 7, 2.0)]:
        out = os.path.join(work, f"sp_{filt}_{size}.kss")
        rc, o, e = run("speckle", ["-X", "dummyport", "-f", str(filt), "-s", str(size), "-p",
                                   str(p), src, out], work)
        if rc != 0 or e or "Done_Token" not in o or "COMPLETE: 100\n" not in o:
            fail(f"speckle -f {filt} -s {size}: {rc} {o[-3:]} {e}")
            continue
        got = rd.read_dataset(out, "float32", 1, 512, 512)[0].astype(float)
        want = laws.speckle(filt, img, null, size, p)
        bad = ~np.isclose(got, want, rtol=1e-6, atol=1e-6)
        if bad.any():
            at = tuple(np.argwhere(bad)[0])
            fail(f"speckle -f {filt} -s {size} -p {p}: {bad.sum()} cells differ, at {at} "
                 f"{got[at]} numpy {want[at]}")
        if not np.array_equal(got[null], img[null]):
            fail(f"speckle -f {filt}: null cells changed")
        for area in flats:
            if not index(got, area) < 0.8 * index(img, area):
                fail(f"speckle -f {filt} -s {size}: speckle index {index(got, area):.3f} of "
                     f"{index(img, area):.3f} in {area}")
        filled = np.where(null, np.nan, got)
        moved = edge_offsets(np.nanmean(filled[rows], axis=0), truth)
        if any(moved):
            fail(f"speckle -f {filt} -s {size}: edges moved by {moved} cells")
    # An isolated dark cell of a flat field (alone in its range, under the window's threshold)
    # becomes the mean of its four neighbours; its neighbours, whose ranges hold the field, keep
    # the field's value.
    flat = np.full((9, 9), 100.0, np.float32)
    flat[4, 4] = 1.0
    flat[4, 5] = 104.0
    dark = rd.write_dataset(os.path.join(work, "dark.kss"), flat)
    out = os.path.join(work, "sp_dark.kss")
    rc, o, e = run("speckle", ["-X", "dummyport", "-f", "8", "-s", "5", "-p", "0.5", dark, out],
                   work)
    got = rd.read_dataset(out, "float32", 1, 9, 9)[0] if rc == 0 else None
    if got is None or not np.isclose(got[4, 4], 101.0) or not np.isclose(got[0, 0], 100.0):
        fail(f"speckle -f 8 of an isolated dark cell: {rc} {e} {got}")
    # A real image of another cell type, big-endian, goes through the same formula.
    small = pattern[::16, ::16] * np.random.default_rng(2).exponential(1.0, (32, 32))
    small = np.round(small).astype(np.uint16)
    be = rd.write_dataset(os.path.join(work, "be.kss"), small)
    small.astype(">u2").tofile(be[:-4])
    with open(be) as f:
        text = f.read().replace("LSBFirst", "MSBFirst")
    with open(be, "w") as f:
        f.write(text)
    out = os.path.join(work, "sp_be.kss")
    rc, o, e = run("speckle", ["-X", "dummyport", "-f", "2", "-s", "5", "-p", "1", be, out], work)
    want = laws.speckle(2, small.astype(float), np.zeros(small.shape, bool), 5, 1.0)
    if rc != 0 or e or not np.allclose(rd.read_dataset(out, "float32", 1, 32, 32)[0], want,
                                       rtol=1e-6, atol=1e-6):
        fail(f"speckle of a big-endian 16-bit image: {rc} {e}")
    with open(out) as f:
        header = f.read()
    if "IEEE4ByteReal" not in header or "NrOfBands\t= 1" not in header:
        fail("speckle header: " + header)
    print("speckle: Frost, Lee, K-nearest and symmetric-nearest Lee, sigma against numpy")


def header_texts(path):
    """The output header's description and first band name."""
    text = open(path).read()
    d = re.search(r'^\tDescription\s*= "(.*)"$', text, re.M)
    v = re.search(r'^\t*Value\s*= "(.*)"$', text, re.M)
    return (d.group(1) if d else None), (v.group(1) if v else None)


def olinda_dem():
    from osgeo import gdal
    path = os.path.join(os.environ["KESTRUM"], "..", "sample-data", "stars",
                        "olinda_dem_utm25s.tif")
    if not os.path.exists(path):
        fail(f"sample data missing: {path} (run scripts/get-sample-data)")
        return None, None
    ds = gdal.Open(path)
    return ds.ReadAsArray().astype(np.float32), ds.GetGeoTransform()[1]


def radarsim(work):
    dem, cell = olinda_dem()
    if dem is None:
        return
    dem = dem.copy()
    null = np.zeros(dem.shape, bool)
    null[50:53, 60:62] = True
    dem[null] = -9999.0
    src = rd.write_dataset(os.path.join(work, "olinda.kss"), dem, cell=(cell, cell),
                           header_extra="\t\tNullCellValue\t= -9999\n\t\tBandId Begin\n"
                           '\t\t\tValue\t= "Elevation (metres)"\n\t\tBandId End')
    lit = 0
    for t in (2, 3):
        for az, el, zs in [(270, 20, 1.0), (45, 60, 2.5)]:
            out = os.path.join(work, f"sim_{t}_{az}.kss")
            rc, o, e = run("radarsim", ["-X", "dummyport", "-t", str(t), "-a", str(az), "-e",
                                        str(el), "-z", str(zs), src, out], work)
            if rc != 0 or e or "Done_Token" not in o or "COMPLETE: 100\n" not in o:
                fail(f"radarsim -t {t} -a {az}: {rc} {o[-3:]} {e}")
                continue
            got = rd.read_dataset(out, "float32", 1, *dem.shape)[0].astype(float)
            cos_t = laws.horn_cos_incidence(dem, null, cell, cell, az, el, zs)
            want = np.where(null, dem, laws.backscatter(t, cos_t))
            worst = np.abs(got - want).max()
            if worst > 1e-6:
                at = tuple(np.unravel_index(np.argmax(np.abs(got - want)), got.shape))
                fail(f"radarsim -t {t} -a {az} -e {el}: {worst} off at {at}: {got[at]} "
                     f"numpy {want[at]}")
            if np.ptp(got[~null]) <= 0:
                fail(f"radarsim -t {t} -a {az}: a flat image")
            name = {2: "Magellan Algorithm", 3: "Lambertian Algorithm"}[t]
            texts = header_texts(out)
            if texts != (f"SAR image simulated from {src} ({name})", "backscatter (sigma0)"):
                fail(f"radarsim -t {t}: the output's description and band name {texts}")
            lit += 1
    print(f"radarsim: Magellan and Lambertian on the Olinda DEM, {lit} runs against numpy")


def main():
    with tempfile.TemporaryDirectory() as work:
        usage_and_refusals(work)
        texture(work)
        polarimport(work)
        speckle_filters(work)
        radarsim(work)
    if failures:
        sys.exit(1)


main()
