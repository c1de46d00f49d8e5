"""The PostScript filters on streams of a 320 x 256 picture, rendered by stock Ghostscript
(-dSAFER, 72 dots per inch, so that a dot of the picture is a dot of the page): the colour and
run-length documents give the picture, the grey one its grey value, the black-and-white one the
ordered dither, the separations their plates; every document renders with exit 0 and no error.
What the pictures should be is computed here from GDAL's reading of the source picture."""
import os
import subprocess

import numpy as np
from osgeo import gdal

from hardcopy_support import (check, finish, grey, picture, ppm_bytes, read_pnm, run, stream_of,
                              workdir)

W, H = 320, 256
BAYER = np.array([[8, 136, 40, 168], [200, 72, 232, 104], [56, 184, 24, 152],
                  [248, 120, 216, 88]], dtype=np.int32)  # indexed [x mod 4][y mod 4]


def render(work, name, doc, grey_page=False, fast_colour=False):
    """Ghostscript's rendering of an EPS document at 72 dpi, cropped to its bounding box; a grey
    page as one channel (its grey device rounds some levels down by one, the colour one is
    exact). With fast_colour, CMYK becomes RGB by PostScript's own rule (red = 1 - min(1, c + k)),
    not through a colour profile."""
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(doc)
    out = os.path.join(work, name + ".pnm")
    switches = ["-dUseFastColor"] if fast_colour else []
    r = subprocess.run(["gs", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-q", "-r72", "-dEPSCrop"] +
                       switches + ["-sDEVICE=ppmraw", "-sOutputFile=" + out, path],
                       capture_output=True, timeout=600)
    text = (r.stdout + r.stderr).decode(errors="replace")
    check(r.returncode == 0 and "Error" not in text,
          "gs on %s: status %d\n%s" % (name, r.returncode, text))
    if not os.path.exists(out):
        return None
    with open(out, "rb") as f:
        page = read_pnm(f.read())
    if grey_page:
        check((page == page[..., :1]).all(), "gs on %s: a grey page in colour" % name)
        return page[..., 0]
    return page


def main():
    work = workdir()
    src = os.path.join(work, "src.ppm")
    with open(src, "wb") as f:
        f.write(ppm_bytes(picture(W, H)))
    ds = gdal.Open(src)
    pic = np.dstack([ds.GetRasterBand(b).ReadAsArray() for b in (1, 2, 3)]).astype(np.uint8)
    stream = stream_of(work, pic, "again")

    # RGB, and CMYK whose black and colours add up to the complement of the picture again; grey.
    # The box holds the picture where margins of 18 and 36 points move it.
    cases = [("hc_colorps", [], pic), ("hc_eps3", [], pic), ("hc_colorps", ["-c"], pic),
             ("hc_colorps", ["-g"], np.dstack([grey(pic)] * 3)),
             ("hc_colorps", ["-m", "18 36"], pic), ("hc_eps3", ["-m", "18 36"], pic)]
    for program, switches, expected in cases:
        code, out, err = run(program, switches + ["-d", "72", W, H], stream)
        check(code == 0, "%s %s: status %d %s" % (program, switches, code, err))
        got = render(work, program + ".eps", out, fast_colour="-c" in switches)
        check(got is not None and np.array_equal(got, expected),
              "%s %s: Ghostscript's page differs from the picture" % (program, switches))

    ys, xs = np.mgrid[0:H, 0:W]
    dither = np.where(grey(pic).astype(np.int32) > BAYER[xs % 4, ys % 4], 255, 0)
    for margins in ((0, 0), (0.25, 0.5)):
        code, out, err = run("hc_eps", [72, *margins], stream)
        got = render(work, "eps.eps", out, True)
        check(code == 0 and got is not None and np.array_equal(got, grey(pic)),
              "hc_eps, margins %s: the page is not the picture's grey" % (margins,))

        code, out, err = run("hc_bwps", [72, *margins], stream)
        got = render(work, "bwps.eps", out, True)
        check(code == 0 and got is not None and np.array_equal(got, dither),
              "hc_bwps, margins %s: the page is not the ordered dither of the picture's grey" %
              (margins,))

    plates = os.path.join(work, "plates")
    os.mkdir(plates)
    red = np.zeros((2, 3, 3), dtype=np.uint8)
    red[..., 0] = 255
    for what, p in (("picture", pic), ("pure red", red)):
        code, _, err = run("hc_epssep", ["-d", 72, "-o", plates], stream_of(work, p, "sep"))
        check(code == 0, "hc_epssep on the %s: status %d %s" % (what, code, err))
        c, m, y = (255 - p[..., i].astype(np.int32) for i in range(3))
        k = np.minimum(np.minimum(c, m), y)
        d = np.where(k > 127, k - 127, 0)
        c, m, y = c - d, m - d, y - d
        black = np.minimum(255, d * 318 // 255)
        expected = {"cyan": np.maximum(0, c), "magenta": np.maximum(0, m - c * 79 // 255),
                    "yellow": np.maximum(0, y - m * 122 // 255), "black": black}
        for plate, ink in expected.items():
            with open(os.path.join(plates, plate + ".ps"), "rb") as f:
                got = render(work, plate + ".eps", f.read(), True)
            check(got is not None and np.array_equal(got, 255 - ink),
                  "hc_epssep %s plate of the %s differs" % (plate, what))
        if what == "pure red":
            values = [int(255 - expected[n][0, 0]) for n in ("cyan", "magenta", "yellow", "black")]
            check(values == [255, 0, 122, 255], "hc_epssep pure red: %s" % values)

    code, out, err = run("hc_pgmps", [], stream)
    check(code == 0 and b"%%BoundingBox: 190 303 421 488\n" in out,
          "hc_pgmps: status %d %s" % (code, out[:300]))
    render(work, "pgmps.eps", out, True)
    code, out, err = run("hc_colorps", ["-c", "-s", "A4"], stream)
    render(work, "cmyk.eps", out)
    finish()


main()
