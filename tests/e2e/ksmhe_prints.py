"""Prints generated three-band datasets (RAW, and latitude and longitude of projection GEODETIC)
through the installed ksmhe, hc_ppm and hc_numfile,
and judges the pictures by gdal_translate, pamfile, pamflip and numpy."""
import glob
import os
import subprocess
import sys

import numpy as np

from hardcopy_support import (BIN, HEIGHT, WIDTH, check, finish, layer, read_pnm, tool, workdir,
                              write_algorithm, write_control_file, write_dataset)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ksswarp"))
import warp_data as wd  # noqa: E402


def control(work, name, output, across=0, down=0, dpi=300):
    return write_control_file(os.path.join(work, name + ".hc"), name, "hc_ppm", output, dpi,
                              across, down)


def ksmhe(work, *words, installation=None):
    env = dict(os.environ, KESTRUM=installation) if installation else None
    r = subprocess.run([os.path.join(BIN, "ksmhe")] + list(words), cwd=work,
                       capture_output=True, text=True, timeout=300, env=env)
    check(r.returncode == 0, "ksmhe %s: status %d: %s%s" % (" ".join(words), r.returncode,
                                                           r.stdout, r.stderr))
    return r


def read_ppm(path):
    with open(path, "rb") as f:
        return read_pnm(f.read())


def gdal_ppm(work, name, *options):
    out = os.path.join(work, name)
    tool("gdal_translate", "-q", "-of", "PNM", *options, os.path.join(work, "pic.raw"), out)
    return out


def neighbours_only(ours, theirs, what):
    """At least 99 % equal, every other pixel a neighbour's value in GDAL's picture."""
    check(ours.shape == theirs.shape, "%s: %r against %r" % (what, ours.shape, theirs.shape))
    if ours.shape != theirs.shape:
        return
    equal = (ours == theirs).all(axis=2)
    check(equal.mean() >= 0.99, "%s: only %.2f %% of pixels equal" % (what, 100 * equal.mean()))
    padded = np.pad(theirs, ((1, 1), (1, 1), (0, 0)), mode="edge")
    near = np.zeros(equal.shape, bool)
    for dy in (0, 1, 2):
        for dx in (0, 1, 2):
            near |= (padded[dy:dy + ours.shape[0], dx:dx + ours.shape[1]] == ours).all(axis=2)
    check(near.all(), "%s: %d pixels match no neighbour" % (what, int((~near).sum())))


def unique_files(work, stem):
    files = glob.glob(os.path.join(work, stem + ".*"))
    return sorted(files, key=lambda p: os.stat(p).st_mtime_ns)


def main():
    work = workdir()
    rng = np.random.default_rng(42)
    bands = rng.integers(20, 220, size=(3, HEIGHT, WIDTH), dtype=np.uint8)
    write_dataset(work, bands)
    write_algorithm(work, "pic.alg")
    picture = bands.transpose(1, 2, 0)
    # hc_numfile installed under a name holding "unique" adds the process id: one file per
    # strip. A control file names only the hardcopy programs of KSMBIN that the installation
    # lists, so the name goes into the KSMBIN and the list of an installation of links to the
    # test installation.
    inst = os.path.join(work, "inst")
    subprocess.run(["cp", "-as", os.environ["KESTRUM"], inst], check=True)
    os.symlink(os.path.join(BIN, "hc_numfile"),
               os.path.join(inst, "bin", "linux", "hc_unique_numfile"))
    unique = "hc_unique_numfile"
    listed = os.path.join(inst, "config", "hardcopyprograms.ksm")
    with open(listed) as f:
        programs = f.read()
    os.unlink(listed)
    with open(listed, "w") as f:
        f.write(programs + unique + " \"Copy into a file named uniquely\"\n")

    ppm = control(work, "ppm", "hc_numfile out.ppm")
    ksmhe(work, "-a", "pic.alg", "-h", ppm, "-D", "320,256", "-f")
    ours = read_ppm(os.path.join(work, "out.ppm"))
    theirs = read_ppm(gdal_ppm(work, "gdal.ppm"))
    check(np.array_equal(theirs, picture), "gdal_translate reads another picture")
    check(np.array_equal(ours, theirs),
          "forced 320 x 256: %d pixels differ from gdal_translate" %
          int((ours != theirs).any(axis=2).sum()))

    strips = control(work, "strips", unique + " strip", 256, 0)
    ksmhe(work, "-a", "pic.alg", "-h", strips, "-i", "2", installation=inst)
    files = unique_files(work, "strip")
    sizes = [tool("pamfile", f).decode().split(":", 1)[1].strip() for f in files]
    check(sizes == ["PPM raw, 256 by 480  maxval 255"] * 2 +
          ["PPM raw, 88 by 480  maxval 255"], "strips: %r" % sizes)
    if len(files) == 3:
        joined = np.concatenate([read_ppm(f) for f in files], axis=1)
        reduced = read_ppm(gdal_ppm(work, "reduced.ppm", "-outsize", "600", "480",
                                    "-r", "nearest"))
        neighbours_only(joined, reduced, "three strips of 2 inches at 300 dpi")

    ksmhe(work, "-a", "pic.alg", "-h", ppm, "-D", "320,256", "-f", "-L")
    turned = read_pnm(tool("pamflip", "-r90", os.path.join(work, "gdal.ppm")))
    check(np.array_equal(read_ppm(os.path.join(work, "out.ppm")), turned),
          "landscape differs from pamflip -r90")

    ksmhe(work, "-a", "pic.alg", "-h", ppm, "-D", "320,256", "-f", "-G", "2,2,2")
    table = np.minimum(255, np.floor(255 * (np.arange(256) / 256.0) ** 0.5 + 0.5))
    check(np.array_equal(read_ppm(os.path.join(work, "out.ppm")),
                         table[theirs].astype(np.uint8)), "gamma 2 differs from the table")

    # Stereo: every pixel has height 10; at 320 dots, Z scale 1 and 320 dots a strip each
    # eye moves by half of trunc(10 x 1 + 0.5) = 5 pixels, the left one toward the start.
    write_algorithm(work, "stereo.alg", layer("Height", "I1 * 0 + 10", 1))
    pair = control(work, "pair", unique + " eye", 320, 0)
    ksmhe(work, "-a", "stereo.alg", "-h", pair, "-D", "320,256", "-f", "-Z", "1,1",
          installation=inst)
    eyes = unique_files(work, "eye")
    check(len(eyes) == 2, "stereo pair: %d pictures" % len(eyes))
    if len(eyes) == 2:
        left, right = read_ppm(eyes[0]), read_ppm(eyes[1])
        check(np.array_equal(left[:, :WIDTH - 5], picture[:, 5:]),
              "left eye is not the picture moved 5 pixels left")
        check(np.array_equal(right[:, 5:], picture[:, :WIDTH - 5]),
              "right eye is not the picture moved 5 pixels right")
    latitude_longitude(work, ppm)
    finish()


def latitude_longitude(work, ppm):
    """The same picture in latitude and longitude of projection GEODETIC, printed whole."""
    lon, lat, step = 146.5, -37.2, 0.001
    rng = np.random.default_rng(43)
    bands = rng.integers(20, 220, size=(3, HEIGHT, WIDTH), dtype=np.uint8)
    wd.write_dataset(os.path.join(work, "geo.kss"), bands, "WGS84", "GEODETIC", "LL", (step, step),
                     (lon, lat), envi=False)
    layers = "".join(layer(kind, "I1", band).replace("pic.kss", "geo.kss")
                     for band, kind in enumerate(("Red", "Green", "Blue"), 1))
    with open(os.path.join(work, "geo.alg"), "w") as f:
        f.write("Algorithm Begin\n\tVersion\t\t= \"7.1\"\n" +
                wd.space_block("WGS84", "GEODETIC", "LL", 1) + "\n" +
                wd.point_block("TopLeftCorner", lon, lat, "LL", 1) + "\n" +
                wd.point_block("BottomRightCorner", lon + WIDTH * step, lat - HEIGHT * step, "LL",
                               1) +
                "\n\tSuperSampling\t= NearestNeighbour\n\tOutputWidth\t= %d\n"
                "\tNullValue\t= -9999\n\tSurface Begin\n\t\tName\t\t= \"pic\"\n"
                "\t\tColorMode\t= RGB\n" % WIDTH + layers + "\tSurface End\nAlgorithm End\n")
    out = os.path.join(work, "out.ppm")
    os.remove(out)
    ksmhe(work, "-a", "geo.alg", "-h", ppm, "-D", "320,256", "-f")
    if check(os.path.exists(out), "latitude and longitude: no picture"):
        ours = read_ppm(out)
        check(ours.shape == (HEIGHT, WIDTH, 3) and np.array_equal(ours, bands.transpose(1, 2, 0)),
              "latitude and longitude: the print is not the picture")


main()
