"""The shipped control files of the plotters and printers with languages of their own, each used
by the installed engine to print a generated picture: its filter's job, written by the control
file's output program, decodes to the picture (the ordered dithers screened here with numpy from
the printers' matrix, the error diffusions by their share of ink)."""
import os
import subprocess

import numpy as np

from hardcopy_support import BIN, HEIGHT, WIDTH, check, finish, workdir, write_algorithm, \
    write_dataset
from plotter_languages import esc_job, four_line_job, pcl_events, pcl_rows, plotter_records, \
    rtl_raster

CONTROL = os.path.join(os.environ["KESTRUM"], "hardcopy")
MATRIX4 = np.array([8, 136, 40, 168, 200, 72, 232, 104, 56, 184, 24, 152, 248, 120, 216, 88])


def print_with(work, control, output):
    """The engine's print of pic.alg at 320 x 256 dots with a shipped control file: the bytes of
    the output file it names."""
    path = os.path.join(work, output)
    if os.path.exists(path):
        os.unlink(path)
    r = subprocess.run([os.path.join(BIN, "ksmhe"), "-a", "pic.alg", "-h",
                        os.path.join(CONTROL, control), "-D", "%d,%d" % (WIDTH, HEIGHT), "-f"],
                       cwd=work, capture_output=True, text=True, timeout=300)
    check(r.returncode == 0 and os.path.exists(path),
          "%s: status %d %s%s" % (control, r.returncode, r.stdout, r.stderr))
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return f.read()


def thresholds(height, width):
    y, x = np.mgrid[0:height, 0:width]
    return MATRIX4[(y % 4) + 4 * (x % 4)]


def bits(array, width):
    return np.unpackbits(np.asarray(array, dtype=np.uint8), axis=-1)[..., :width].astype(bool)


def grey(pic):
    p = pic.astype(np.int64)
    return (77 * p[..., 0] + 150 * p[..., 1] + 29 * p[..., 2]) >> 8


def near_shares(what, dots, want):
    """Each channel's share of set dots (dots: lines, channels, dots) against `want`."""
    got = dots.mean(axis=(0, 2))
    check(np.allclose(got, want, atol=0.04), "%s: shares %s, not %s" % (what, got, want))


def main():
    work = workdir()
    rng = np.random.default_rng(9)
    bands = rng.integers(0, 256, size=(3, HEIGHT, WIDTH), dtype=np.uint8)
    bands[:, : HEIGHT // 2, : WIDTH // 2] = np.array([40, 160, 230])[:, None, None]
    write_dataset(work, bands)
    write_algorithm(work, "pic.alg")
    pic = bands.transpose(1, 2, 0)
    light = pic.reshape(-1, 3).mean(axis=0) / 255
    t = thresholds(HEIGHT, WIDTH)

    # The DesignJet: every pixel as sent, in 24-bit RTL rows; dithered, three light planes.
    out = print_with(work, "Plotters/DesignJet650C_24bit.hc", "designjet.plt")
    rows, _ = rtl_raster(out, 3 * WIDTH, 1)
    check(len(rows) == HEIGHT and
          np.array_equal(np.array([r[0] for r in rows]).reshape(pic.shape), pic),
          "DesignJet 24-bit: the rows differ from the picture")
    out = print_with(work, "Plotters/DesignJet650C_dithered.hc", "designjet.plt")
    rows, _ = rtl_raster(out, WIDTH // 8, 3)
    check(len(rows) == HEIGHT, "DesignJet dithered: %d rows" % len(rows))
    library = bits(np.array(rows), WIDTH)  # the core library's dither, light bits

    # PCL: the monochrome printer's screen exactly; the colour printers by their shares (the
    # PaintJet's and the RGB printer's bits light, the DeskJet's ink).
    out = print_with(work, "Printers/PCL_monochrome_300dpi.hc", "pcl.prn")
    rows = pcl_rows(pcl_events(out), WIDTH // 8)
    check(len(rows) == HEIGHT and
          np.array_equal(bits(np.array([r[0] for r in rows]), WIDTH), grey(pic) < t),
          "PCL monochrome: the screened picture differs")
    # The PaintJet and DeskJet filters use the core library's dither too, with the DesignJet's
    # defaults: the same dots, as light bits and as ink.
    for control, output, ink in (("paintjet.hc", "paintjet.prn", False),
                                 ("Printers/DeskJet_PCL_colour.hc", "deskjet.prn", True)):
        rows = pcl_rows(pcl_events(print_with(work, control, output)), WIDTH // 8)
        check(len(rows) == HEIGHT and all(len(r) == 3 for r in rows) and
              np.array_equal(bits(np.array(rows), WIDTH), ~library if ink else library),
              "%s: not the library's dots" % control)
    rows = pcl_rows(pcl_events(print_with(work, "Printers/PCL_RGB_threshold.hc", "pclrgb.prn")),
                    WIDTH // 8)
    check(len(rows) == HEIGHT - 1 and all(len(r) == 3 for r in rows),
          "PCL RGB threshold: %d rows" % len(rows))
    near_shares("PCL RGB threshold", bits(np.array(rows), WIDTH), light)
    rows = pcl_rows(pcl_events(print_with(work, "Printers/PCL_KCMY_separation.hc", "pclkcmy.prn")),
                    WIDTH // 8)
    check(len(rows) == HEIGHT and all(len(r) == 4 for r in rows), "PCL KCMY: %d rows" % len(rows))
    if len(rows) == HEIGHT:
        dots = bits(np.array(rows), WIDTH)  # black, cyan, magenta, yellow
        check(not (dots[:, 0] & dots[:, 1:].any(axis=1)).any(), "PCL KCMY: ink under black")

    # ESC ink-jets, plain and compressed: N - 1 line records of yellow, magenta, cyan and black.
    for control in ("Printers/ESC_inkjet_plain.hc", "Printers/ESC_inkjet_compressed.hc"):
        fields, lines, _, _ = esc_job(print_with(work, control, "inkjet.prn"), WIDTH // 8)
        check(len(lines) == HEIGHT - 1, "%s: %d lines" % (control, len(lines)))
        dots = bits(np.array(lines), WIDTH).astype(float)
        y, m, c, k = (dots[:, i] for i in range(4))
        inks = np.array([(c + k).mean(), (m + k).mean(), (y + k).mean()])
        check(np.allclose(inks, 1 - light, atol=0.04), "%s: inks %s" % (control, inks))

    # The ordered-dither printers and the plotter: their screens exactly.
    marks = pic < t[..., None]  # cyan, magenta, yellow
    lines, codes, _, _ = four_line_job(print_with(work, "Printers/Colour_four_line.hc",
                                                  "fourline.prn"))
    k = marks.all(axis=2)
    want = np.array([k, marks[..., 1] & ~k, marks[..., 2] & ~k, marks[..., 0] & ~k])
    check(len(lines) == HEIGHT and
          np.array_equal(bits(np.array(lines), WIDTH), want.transpose(1, 0, 2)),
          "four-line printer: the planes differ")
    out = print_with(work, "Printers/Colour_three_head.hc", "threehead.prn")
    heads = bits(np.frombuffer(out, dtype=np.uint8).reshape(-1, 3, 432), 3456)
    check(len(heads) == HEIGHT + 100, "three-head printer: %d lines" % len(heads))
    for plane, channel, delay in ((0, 1, 0), (1, 2, 50), (2, 0, 100)):
        want = np.zeros((HEIGHT + 100, 3456), bool)
        want[delay:delay + HEIGHT, :WIDTH] = marks[..., channel]
        check(np.array_equal(heads[:, plane], want), "three-head printer: plane %d" % plane)
    records = plotter_records(print_with(work, "Plotters/Raster_plotter.hc", "plotter.rec"))
    lines = [r[1][2:] for r in records[4:-2]]
    want = np.zeros((HEIGHT, 7200), bool)
    want[:, :WIDTH] = grey(pic) < t
    check(len(lines) == HEIGHT and np.array_equal(
        bits(np.array([np.frombuffer(l, dtype=np.uint8) for l in lines]), 7200), want),
          "raster plotter: the lines differ")
    finish()


main()
