"""imp_doq on DOQ files written from the fixed-format layout (tests/e2e/doq_files.py): a
three-band file interleaved by pixel against GDAL's DOQ1 driver, windows and bands of the
framework's switches, the header listing, a header-only file whose image is a cjpeg companion
against djpeg's decode, and the files it refuses without leaving an output."""
import os
import subprocess

import numpy as np
from osgeo import gdal

from doq_files import version1
from import_support import check, dataset, finish, header_text, header_value, no_outputs, read, \
    run, tool, workdir

gdal.UseExceptions()


def tool_bytes(args):
    """An independent tool's binary output."""
    return subprocess.run(args, capture_output=True, check=True, timeout=600).stdout


def corner(text):
    return float(header_value(text, "Eastings")), float(header_value(text, "Northings"))


def main():
    work = workdir()
    rng = np.random.default_rng(3)
    cube = rng.integers(0, 256, (3, 500, 500), dtype=np.uint8)
    doq = os.path.join(work, "quad.doq")
    version1(doq, cube)

    status, out, err = run("imp_doq", [doq, "quad.kss"], work)
    check(status == 0, "imp_doq: status %d: %s %s" % (status, out, err))
    tool("gdal_translate", "-q", "-of", "ENVI", "-co", "INTERLEAVE=BIL", doq, "gdal.bil", cwd=work)
    check(read(os.path.join(work, "quad")) == read(os.path.join(work, "gdal.bil")),
          "the import differs from GDAL's reading of the DOQ file")
    text = header_text(os.path.join(work, "quad.kss"))
    gt = gdal.Open(doq).GetGeoTransform()
    check(header_value(text, "Projection") == "NUTM5" and header_value(text, "Datum") == "NAD27",
          "space: %s" % text)
    check(corner(text) == (gt[0], gt[3]), "corner %s against GDAL's %s" % (corner(text), gt))

    # Lines 11 to 20, cells 5 to 54 of band 2: the window, its corner moved with it.
    status, out, err = run("imp_doq", ["-l", "11-20", "-c", "5-54", "-b", "2", doq, "win.kss"],
                           work)
    check(status == 0, "imp_doq window: status %d: %s %s" % (status, out, err))
    got = dataset(os.path.join(work, "win"), np.uint8, 10, 50)
    check(np.array_equal(got[0], cube[1, 10:20, 4:54]), "window of band 2")
    text = header_text(os.path.join(work, "win.kss"))
    check(corner(text) == (gt[0] + 4, gt[3] - 10), "window corner: %s" % (corner(text),))

    # The header listing.
    status, out, err = run("imp_doq", ["-t", doq, "list.kss"], work)
    lines = out.splitlines()
    check(status == 0 and lines[-1] == " END", "listing: status %d: %s %s" % (status, out, err))
    for want in [" QUADNAME TESTQUAD", " NLNS     500        500", " BESTORE  4"]:
        check(any(l.startswith(want) for l in lines), "listing lacks %r: %s" % (want, out))
    check(no_outputs(work, "list"), "a listing writes no dataset")

    # A header-only file: its image is the JPEG companion ("quadj.doc" beside "quadj.doq").
    ppm = os.path.join(work, "quadj.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6\n500 500\n255\n" + cube.transpose(1, 2, 0).tobytes())
    with open(os.path.join(work, "quadj.doc"), "wb") as f:
        f.write(tool_bytes(["cjpeg", "-quality", "90", ppm]))
    version1(os.path.join(work, "quadj.doq"), cube, image=False)
    status, out, err = run("imp_doq", ["quadj.doq", "quadj.kss"], work)
    check(status == 0, "imp_doq jpeg: status %d: %s %s" % (status, out, err))
    decoded = np.frombuffer(tool_bytes(["djpeg", "-pnm", os.path.join(work, "quadj.doc")])[-750000:],
                            np.uint8).reshape(500, 500, 3).transpose(2, 0, 1)
    check(np.array_equal(dataset(os.path.join(work, "quadj"), np.uint8, 500, 500, 3), decoded),
          "the JPEG companion imports as djpeg decodes it")

    # Refused without an output: an unsupported datum, a companion cut in half, a companion
    # whose components are not the header's bands.
    version1(os.path.join(work, "wgs.doq"), cube, datum=3)
    whole = read(os.path.join(work, "quadj.doc"))
    version1(os.path.join(work, "cut.doq"), cube, image=False)
    with open(os.path.join(work, "cut.doc"), "wb") as f:
        f.write(whole[:len(whole) // 2])
    version1(os.path.join(work, "grey.doq"), cube[:1], image=False)
    with open(os.path.join(work, "grey.doc"), "wb") as f:
        f.write(whole)
    for name, text in [("wgs", "projection unsupported!"), ("cut", ""), ("grey", "components")]:
        status, out, err = run("imp_doq", [name + ".doq", name + "_out.kss"], work)
        check(status == 1 and text in err and no_outputs(work, name + "_out"),
              "%s: status %d, no output: %s %s" % (name, status, out, err))
    finish()


main()
