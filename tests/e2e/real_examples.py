"""The real examples that run.sh renders, judged against numpy on GDAL's reading of the Landsat 7
ETM+ subset and the DEM over Olinda: the two composites and the vegetation index exactly, the
shaded relief within one level."""
import os
import shutil
import subprocess

import numpy as np
from osgeo import gdal

from import_support import BIN, check, finish, sample, workdir

KESTRUM = os.environ["KESTRUM"]
CONVERTER = os.path.join(KESTRUM, "..", "tools", "real_examples")


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    w, h = int(fields[1]), int(fields[2])
    return np.frombuffer(data[pos + 1:], np.uint8).reshape(h, w, 3)


def stretch(v, lo, hi):
    """The engine's linear transform of bytes: inputs held to the limits, rounded half away."""
    c = np.clip(v.astype(np.float64), max(np.ceil(lo), 0), min(hi, 255))
    slope = 255.0 / (hi - lo)
    x = slope * c + (0 - lo * slope)
    return np.clip(np.floor(x + 0.5), 0, 255).astype(np.uint8)


def lut(name):
    rows = []
    with open(os.path.join(KESTRUM, "lut", name + ".lut")) as f:
        inside = False
        for line in f:
            if "{" in line:
                inside = True
            elif "}" in line:
                inside = False
            elif inside and line.split():
                rows.append([int(x) for x in line.split()[1:4]])
    return (np.array(rows) >> 8).astype(np.uint8)


def main():
    etm_tif = sample("L7_ETMs.tif")
    dem_tif = sample("olinda_dem_utm25s.tif")
    work = workdir()
    for name in ("olinda_natural", "olinda_false", "olinda_ndvi", "olinda_relief"):
        shutil.copy(os.path.join(KESTRUM, "examples", name + ".alg"), work)
    run = subprocess.run([CONVERTER, os.path.dirname(etm_tif), work], capture_output=True,
                         text=True)
    if not check(run.returncode == 0, "real_examples: %s" % run.stderr):
        finish()
    args = [os.path.join(BIN, "ksm_runalg")]
    for name in ("olinda_natural", "olinda_false", "olinda_ndvi", "olinda_relief"):
        args += [os.path.join(work, name + ".alg"), os.path.join(work, name + ".ppm")]
    run = subprocess.run(args, capture_output=True, text=True, cwd=work)
    if not check(run.returncode == 0, "ksm_runalg: %s%s" % (run.stdout, run.stderr)):
        finish()

    etm = gdal.Open(etm_tif).ReadAsArray()  # bands, lines, cells
    for name, channels in (("olinda_natural", [(3, 30, 125), (2, 40, 110), (1, 55, 120)]),
                           ("olinda_false", [(4, 10, 100), (3, 30, 125), (2, 40, 110)])):
        got = read_ppm(os.path.join(work, name + ".ppm"))
        want = np.stack([stretch(etm[b - 1], lo, hi) for b, lo, hi in channels], axis=-1)
        if check(got.shape == want.shape, "%s: %s, not %s" % (name, got.shape, want.shape)):
            wrong = np.count_nonzero((got != want).any(axis=-1))
            check(wrong == 0, "%s: %d of %d cells differ from numpy" % (name, wrong,
                                                                        want.shape[0] * want.shape[1]))

    nir, red = etm[3].astype(np.float64), etm[2].astype(np.float64)
    with np.errstate(divide="ignore", invalid="ignore"):
        ndvi = (nir - red) / (nir + red)
    lo, hi = -0.5, 0.8
    x = (255.0 / (hi - lo)) * np.clip(ndvi, lo, hi) + (0 - lo * 255.0 / (hi - lo))
    index = np.clip(np.floor(x + 0.5), 0, 255).astype(np.uint8)
    got = read_ppm(os.path.join(work, "olinda_ndvi.ppm"))
    want = lut("pseudocolor")[index]
    valid = np.isfinite(ndvi)
    if check(got.shape == want.shape, "ndvi: %s, not %s" % (got.shape, want.shape)):
        wrong = np.count_nonzero((got != want).any(axis=-1) & valid)
        check(wrong == 0, "ndvi: %d of %d cells differ from numpy" % (wrong, valid.sum()))

    # Heights through the layer's transform (held to 0 to 255), then the shading of the unit
    # normal of each 3 x 3 window (heights against cells of one unit, the normal's height 3) by
    # a sun at azimuth 315 and elevation 45 degrees, through greyscale.
    z = np.clip(gdal.Open(dem_tif).ReadAsArray().astype(np.float64), 0, 255)
    gx = z[1:-1, 2:] - z[1:-1, :-2]
    gy = z[:-2, 1:-1] - z[2:, 1:-1]
    h = np.sqrt(gx * gx + gy * gy + 9.0)
    az, el = np.radians(315.0), np.radians(45.0)
    sun = np.array([np.sin(az) * np.cos(el), np.cos(az) * np.cos(el), np.sin(el)])
    i = sun[2] * (3.0 / h) + sun[0] * (-gx / h) + sun[1] * (-gy / h)
    shade = np.where(i < 0, 0, np.minimum(i * 256.0, 255.0)).astype(np.uint8)
    got = read_ppm(os.path.join(work, "olinda_relief.ppm"))
    if check(got.shape[:2] == z.shape, "relief: %s, not %s" % (got.shape, z.shape)):
        inner = got[1:-1, 1:-1, 0].astype(int)
        worst = np.abs(inner - shade).max()
        check(worst <= 1, "relief: off numpy's shading by up to %d levels" % worst)
    shutil.rmtree(work)
    finish()


main()
