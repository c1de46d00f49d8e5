"""Orthorectification through the installed ksswarp: a frame photograph rendered here from a
ground image through a camera of known orientation over flat land at 75 m gives the ground image
back; a DEM of constant 75 gives the same bytes, a DEM over the western half leaves the east
null; the orientation computed from nine control points gives the same output; a header without
a camera is refused with the library's text."""

import math
import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import warp_data as wd  # noqa: E402

FOCAL = 152.4             # mm
SCAN = 0.1                # mm per photo cell
SIDE = 640                # photo cells across and down
HEIGHT = 75.0             # flat ground
OMEGA, PHI, KAPPA = 0.012, -0.018, 0.35
GROUND = 150              # ground image: 150 x 150 cells of 1 m
GX, GY = 500000.0, 6000150.0  # its top-left corner
CX, CY = GX + 75.0, GY - 75.0
CZ = HEIGHT + 0.3 * FOCAL / SCAN  # photo cells of about 0.3 m on the ground
MARKS = ((-30.0, 30.0), (30.0, 30.0), (-30.0, -30.0), (30.0, -30.0))


def rotation():
    so, co, sp, cp = math.sin(OMEGA), math.cos(OMEGA), math.sin(PHI), math.cos(PHI)
    sk, ck = math.sin(KAPPA), math.cos(KAPPA)
    return np.array([[cp * ck, co * sk + so * sp * ck, so * sk - co * sp * ck],
                     [-cp * sk, co * ck - so * sp * sk, so * ck + co * sp * sk],
                     [sp, -so * cp, co * cp]])


def photo_to_cell(px, py):
    return SIDE / 2 + px / SCAN, SIDE / 2 - py / SCAN


def ground_to_cell(x, y, z):
    d = rotation() @ np.array([x - CX, y - CY, z - CZ])
    return photo_to_cell(-FOCAL * d[0] / d[2], -FOCAL * d[1] / d[2])


def render_photo(ground):
    """Each photo cell takes the ground cell under its centre's ray (0 off the ground image)."""
    cy, cx = np.mgrid[0:SIDE, 0:SIDE].astype(np.float64) + 0.5
    px, py = (cx - SIDE / 2) * SCAN, (SIDE / 2 - cy) * SCAN
    rays = rotation().T @ np.stack([px.ravel(), py.ravel(), np.full(px.size, -FOCAL)])
    s = (HEIGHT - CZ) / rays[2]
    gx = CX + s * rays[0] - GX
    gy = GY - (CY + s * rays[1])
    ix, iy = np.floor(gx).astype(int), np.floor(gy).astype(int)
    ok = (ix >= 0) & (iy >= 0) & (ix < GROUND) & (iy < GROUND)
    photo = np.zeros(SIDE * SIDE, dtype=np.uint8)
    photo[ok] = ground[iy[ok], ix[ok]]
    return photo.reshape(SIDE, SIDE)


def sensor_block():
    lines = ["\t\tSensorInfo Begin", "\t\t\tSensorType\t= MetricCamera",
             f"\t\t\tFocalLength\t= {FOCAL!r}", "\t\t\tFiducialInfo Begin"]
    for name, (ox, oy) in zip(("TopLeft", "TopRight", "BottomLeft", "BottomRight"), MARKS):
        cx, cy = photo_to_cell(ox, oy)
        lines += [f"\t\t\t\tFiducialPoint{name} Begin", "\t\t\t\t\tIsOn\t= Yes",
                  f"\t\t\t\t\tCellX\t= {cx!r}", f"\t\t\t\t\tCellY\t= {cy!r}",
                  f"\t\t\t\t\tOffsetX\t= {ox!r}", f"\t\t\t\t\tOffsetY\t= {oy!r}",
                  f"\t\t\t\tFiducialPoint{name} End"]
    lines += ["\t\t\tFiducialInfo End", "\t\tSensorInfo End"]
    return "\n".join(lines)


def ortho_warp(kind, dem=None):
    points = []
    for x in (CX - 60, CX, CX + 60):
        for y in (CY - 60, CY, CY + 60):
            cx, cy = ground_to_cell(x, y, HEIGHT)
            points.append((cx, cy, x, y, True, HEIGHT))
    given = "\n".join([
        "\t\t\tGivenOrthoInfo Begin", f"\t\t\t\tAttitudeOmega\t= {OMEGA!r}",
        f"\t\t\t\tAttitudePhi\t= {PHI!r}", f"\t\t\t\tAttitudeKappa\t= {KAPPA!r}",
        f"\t\t\t\tExposureCenterX\t= {CX!r}", f"\t\t\t\tExposureCenterY\t= {CY!r}",
        f"\t\t\t\tExposureCenterZ\t= {CZ!r}",
        f"\t\t\t\tSCALE\t= {FOCAL / 1000 / (CZ - HEIGHT)!r}", wd.space_block("WGS84", "NUTM55", "EN", 4),
        "\t\t\tGivenOrthoInfo End"])
    if dem:
        height = f'\t\t\tDemFile\t= "{dem}"\n\t\t\tDemBandNr\t= 1\n\t\t\tUseAverageHeight\t= No'
    else:
        height = f"\t\t\tUseAverageHeight\t= Yes\n\t\t\tAverageHeight\t= {HEIGHT!r}"
    extra = given + "\n" + height + "\n\t\t\tDemMeterFactor\t= 1"
    return wd.warp_block(kind, points, "WGS84", "NUTM55", "EN", extra=extra)


def rectify(work, name, args):
    out = os.path.join(work, name + "_out.kss")
    ext = [f"-j{GX!r}", f"-k{GY!r}", f"-l{GX + GROUND!r}", f"-m{GY - GROUND!r}", "-w1", "-h1"]
    p = wd.run([wd.ksswarp()] + args + ext + [os.path.join(work, name + ".kss"), out])
    if p.returncode != 0:
        wd.fail(f"{name} {args}: {p.returncode}\n{p.stdout}{p.stderr}")
    h = wd.read_header(out)
    if (int(h["NrOfLines"]), int(h["NrOfCellsPerLine"])) != (GROUND, GROUND):
        wd.fail(f"{name}: output of {h['NrOfLines']} x {h['NrOfCellsPerLine']}")
    with open(out[:-4], "rb") as f:
        raw = f.read()
    return np.frombuffer(raw, dtype=np.uint8).reshape(GROUND, GROUND), raw


def main():
    with tempfile.TemporaryDirectory(dir=os.environ.get("KSMTMP")) as work:
        ground = wd.texture(GROUND, GROUND, 11)
        photo = render_photo(ground)

        def photo_dataset(name, kind, dem=None, sensor=True):
            wd.write_dataset(os.path.join(work, name + ".kss"), photo,
                             warp=ortho_warp(kind, dem), sensor=sensor_block() if sensor else "")

        photo_dataset("given", "OrthoAdvanced")
        out, given_bytes = rectify(work, "given", ["-torthoadvanced"])
        footprint = out != 0
        share = (out[footprint] == ground[footprint]).mean()
        print(f"given orientation: footprint {footprint.mean() * 100:.1f} % of the ground image, "
              f"{share * 100:.3f} % equal")
        if footprint.mean() < 0.9 or share < 0.995:
            wd.fail("the photograph does not give the ground image back")
        # A DEM of 75 everywhere: the same bytes; one over the western half: the east null.
        flat = np.full((GROUND + 40, GROUND + 40), HEIGHT, dtype=np.float32)
        wd.write_dataset(os.path.join(work, "flat.kss"), flat, "WGS84", "NUTM55", "EN",
                         (1.0, 1.0), (GX - 20, GY + 20))
        photo_dataset("dem", "OrthoAdvanced", os.path.join(work, "flat.kss"))
        _, dem_bytes = rectify(work, "dem", ["-torthoadvanced"])
        if dem_bytes != given_bytes:
            wd.fail("a DEM of constant height changes the output")
        west = np.full((GROUND + 40, 95), HEIGHT, dtype=np.float32)
        wd.write_dataset(os.path.join(work, "west.kss"), west, "WGS84", "NUTM55", "EN",
                         (1.0, 1.0), (GX - 20, GY + 20))
        photo_dataset("half", "OrthoAdvanced", os.path.join(work, "west.kss"))
        half, _ = rectify(work, "half", ["-torthoadvanced"])
        # DEM columns end at GX + 75: output columns from 75 on have no height.
        if np.any(half[:, 75:] != 0) or not np.array_equal(half[:, :75], out[:, :75]):
            wd.fail("a DEM over the western half: the east is not null or the west changed")
        # The orientation computed from nine control points made through the same camera.
        photo_dataset("points", "Ortho")
        _, computed = rectify(work, "points", ["-tortho"])
        if computed != given_bytes:
            wd.fail("the computed orientation gives another output")
        # Without a camera.
        photo_dataset("nocamera", "OrthoAdvanced", sensor=False)
        p = wd.run([wd.ksswarp(), "-torthoadvanced", os.path.join(work, "nocamera.kss"),
                    os.path.join(work, "nocamera_out.kss")])
        if p.returncode != 1 or "sensor" not in p.stderr.lower():
            wd.fail(f"without a camera: {p.returncode} {p.stderr!r}")
        print(p.stderr.strip())
    print("OK")


if __name__ == "__main__":
    main()
