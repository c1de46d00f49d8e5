"""Prints of several strips into files: the shipped colour PostScript control file at 9.6 inches
(960 dots at 100 dpi, three a cell: two strips of 800 and 160 dots, the second starting inside a
cell) from the print window, and the same control file with the other file output programs, each
strip into a numbered file of its own. Ghostscript renders every file; the strips sampled at their
dots' centres and set side by side are GDAL's nearest enlargement of the picture. A strip whose
file cannot be written makes the print end abnormally, never with the success notice."""
import os
import subprocess

import numpy as np

from hardcopy_support import (BIN, HEIGHT, TEST_BIN, WIDTH, check, finish, read_pnm, tool, workdir,
                              write_algorithm, write_dataset)

SHIPPED = os.path.join(os.environ["KESTRUM"], "hardcopy", "PostScript", "ColourPS_A4.hc")
PROBE = os.path.join(TEST_BIN, "ksmhe_probe")
KEY = "Software\\Nordvane Imaging\\Kestrum 7.1"
DOTS, LINES = 3 * WIDTH, 3 * HEIGHT
INCHES = "9.6"  # DOTS at the control file's 100 dpi
STRIPS = (800, DOTS - 800)
RESOLUTION = 300  # Ghostscript's dots per inch: about four to a printed dot


def control_with_output(work, output):
    """A copy of the shipped control file with another output program."""
    with open(SHIPPED) as f:
        text = f.read()
    path = os.path.join(work, output.split()[0] + ".hc")
    with open(path, "w") as f:
        f.write(text.replace("hc_numfile kestrum.eps", output))
    return path


def strip_of(work, name, dots):
    """The picture of one file: Ghostscript's page at RESOLUTION, the printed box (the picture's
    values lie between 20 and 219, the page is white) sampled at the centre of each of its
    `dots` by LINES dots."""
    out = os.path.join(work, name + ".ppm")
    tool("gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw",
         "-r%d" % RESOLUTION, "-sOutputFile=" + out, os.path.join(work, name))
    with open(out, "rb") as f:
        page = read_pnm(f.read())
    inked = np.argwhere((page < 250).any(axis=2))
    if not check(len(inked) > 0, "%s: Ghostscript's page is blank" % name):
        return np.zeros((LINES, dots, 3), np.uint8)
    (y0, x0), (y1, x1) = inked.min(axis=0), inked.max(axis=0) + 1
    xs = (x0 + (np.arange(dots) + 0.5) * (x1 - x0) / dots).astype(int)
    ys = (y0 + (np.arange(LINES) + 0.5) * (y1 - y0) / LINES).astype(int)
    return page[ys][:, xs]


def judge(work, files, what):
    present = [os.path.exists(os.path.join(work, f)) for f in files]
    if not check(all(present), "%s: files %r, present %r, in %r" %
                 (what, files, present, sorted(os.listdir(work)))):
        return
    joined = np.concatenate([strip_of(work, f, d) for f, d in zip(files, STRIPS)], axis=1)
    enlarged = os.path.join(work, "enlarged.ppm")
    tool("gdal_translate", "-q", "-of", "PNM", "-outsize", str(DOTS), str(LINES), "-r", "nearest",
         os.path.join(work, "pic.raw"), enlarged)
    with open(enlarged, "rb") as f:
        want = read_pnm(f.read())
    check(joined.shape == want.shape and np.array_equal(joined, want),
          "%s: the strips side by side differ from GDAL's picture in %d dots" %
          (what, int((joined != want).any(axis=2).sum()) if joined.shape == want.shape else -1))


def probe(work, steps):
    env = dict(os.environ, KSM_REGISTRY_DIR=os.path.join(work, "registry"),
               QT_QPA_PLATFORM="offscreen")
    r = subprocess.run([PROBE, "-x", "-a", "pic.alg", "-h", SHIPPED, "--"] + steps, cwd=work,
                       env=env, capture_output=True, text=True, timeout=300)
    check("Sanitizer" not in r.stderr and "runtime error" not in r.stderr,
          "probe: sanitizer report:\n%s" % r.stderr[-3000:])
    return r.stdout.splitlines()


def through_the_print_window(work):
    """The print window at 9.6 inches asks about two pages, prints both and says so."""
    registry = os.path.join(work, "registry", "user")
    os.makedirs(registry)
    with open(os.path.join(registry, "registry"), "w") as f:
        f.write("# Kestrum registry; written by the suite, edit with care\n[%s]\n"
                "\"Units Type\"=1:1\\x00\n\"Default PC Printing Flag\"=1:0\\x00\n" % KEY)
    steps = ["field", "width", INCHES, "answer", "yes", "press", "print", "finish", "120",
             "notices", "progress"]
    out = probe(work, steps)
    notices = [l[len("notice: "):] for l in out if l.startswith("notice: ")]
    progress = [l[len("progress: "):] for l in out if l.startswith("progress: ")]
    check(any("a series of 2 pages" in n for n in notices), "no two-page question: %r" % out)
    check("Hardcopy finished successfully " in notices, "print window: %r" % out)
    for page in (1, 2):
        check(any(l.endswith(': Page %d of 2 written to "kestrum_%d.eps"' % (page, page))
                  for l in progress), "page %d is not reported: %r" % (page, progress))
    check(not os.path.exists(os.path.join(work, "kestrum.eps")), "one kestrum.eps was written")
    judge(work, ["kestrum_1.eps", "kestrum_2.eps"], "hc_numfile from the print window")

    # The second strip's file cannot be made (a folder holds its name): no success notice.
    for f in ("kestrum_1.eps", "kestrum_2.eps"):
        if os.path.exists(os.path.join(work, f)):
            os.remove(os.path.join(work, f))
    os.mkdir(os.path.join(work, "kestrum_2.eps"))
    out = probe(work, steps)
    notices = [l[len("notice: "):] for l in out if l.startswith("notice: ")]
    check("Hardcopy terminated abnormally " in notices and
          "Hardcopy finished successfully " not in notices,
          "a lost strip: notices %r" % notices)
    os.rmdir(os.path.join(work, "kestrum_2.eps"))


def main():
    work = workdir()
    rng = np.random.default_rng(5)
    write_dataset(work, rng.integers(20, 220, size=(3, HEIGHT, WIDTH), dtype=np.uint8))
    write_algorithm(work, "pic.alg")
    through_the_print_window(work)

    # The other programs that copy the filter's output into a named file, started directly.
    for output, files in (("he_writetofile strips.ps", ["strips_1.ps", "strips_2.ps"]),
                          ("hc_block512 blocks", ["blocks_1", "blocks_2"])):
        hc = control_with_output(work, output)
        r = subprocess.run([os.path.join(BIN, "ksmhe"), "-a", "pic.alg", "-h", hc, "-i", INCHES],
                           cwd=work, capture_output=True, text=True, timeout=300)
        check(r.returncode == 0, "%s: status %d %s" % (output, r.returncode, r.stderr))
        judge(work, files, output)
    finish()


main()
