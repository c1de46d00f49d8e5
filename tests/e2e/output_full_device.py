"""Exporters and hardcopy filters whose output cannot take their bytes (a full device): each ends
with a non-zero status and its own message, and takes away only what it made itself. An exporter
refuses an output name that is a device before it writes; a hardcopy filter writes to it and
fails. A name that is a link to /dev/full stays a link; a filter writing its standard output to
/dev/full ends with 1 after its write messages, as the device filters do."""
import os
import re
import subprocess

import numpy as np

from checks import check, finish
from export_support import make_dataset
from export_vectors import dataset, line
from hardcopy_support import BIN, WRITE_FAILED, picture, stream_of, workdir

W, H = 300, 200

# (program, arguments with OUT for the output name, standard input, status, message pattern)
REFUSED = rb"The output '.*/out' is a device, not a file\n"
NAMED = [
    # An exporter refuses a device before it writes anything.
    ("exp_erdasimg", ["-w", "KSS", "OUT"], None, 1, REFUSED),
    ("exp_pnm", ["-w", "KSS", "OUT"], None, 1, REFUSED),
    ("exp_xyz", ["-w", "KSS", "OUT"], None, 1, REFUSED),
    ("exp_ascii", ["-w", "KSS", "OUT"], None, 1, REFUSED),
    ("exp_geosoft", ["-w", "KSS", "OUT"], None, 1, REFUSED),
    ("exp_gif", ["-w", "KSS", "OUT"], None, 1, REFUSED),
    ("exp_tiff", ["-w", "KSS", "OUT"], None, 1, REFUSED),
    ("exp_pointtext", ["-w", "KSV", "OUT"], None, 1, REFUSED),
    ("exp_arcgenerate", ["KSV", "OUT"], None, 2, REFUSED),
    ("exp_dxflayers", ["KSV", "OUT"], b"0\n", 2, REFUSED),
    ("hc_bmp", ["OUT"], "STREAM", 1, WRITE_FAILED.pattern),
    ("hc_tiff", ["OUT"], "STREAM", 1, rb"Error opening TIFF file\n"),
    ("hc_todataset", ["OUT"], "STREAM", 1, rb"Problem writing [0-9]+ bytes, returned = -1"),
    ("hc_colorps", ["-o", "OUT", W, H], "STREAM", 1, WRITE_FAILED.pattern),
    ("hc_epssep", ["-o", "PLATES"], "STREAM", 1, WRITE_FAILED.pattern),
    ("hc_filmrec", ["-f", "geoscan", "OUT"], "STREAM", 1, WRITE_FAILED.pattern),
]

# Filters that write their document or picture on standard output: (program, arguments).
STDOUT = [("hc_ppm", []), ("hc_ppm", ["-a"]), ("hc_print4", []), ("hc_eps", [72, 0, 0]),
          ("hc_bwps", [72, 0, 0]), ("hc_colorps", [W, H]), ("hc_colorps", ["-c", W, H]),
          ("hc_eps3", [W, H]), ("hc_pgmps", []), ("hc_mediaprint", []), ("hc_control", []),
          ("hc_filmrec", []), ("hc_filmrec_bw", []), ("hc_filmrec2", [])]


def main():
    work = workdir()
    # Few colours, so that the GIF converter takes them without quantising.
    kss, _ = make_dataset(work, "grid", np.random.default_rng(4).integers(
        0, 6, (3, 60, 50), dtype=np.uint8))
    ksv = dataset(work, "lines", [line("a", [(0, 0), (5, 5)]),
                                  line("b", [(1, 1), (2, 2), (3, 1)], polygon=True)])
    stream = stream_of(work, picture(W, H))
    out = os.path.join(work, "out")
    plates = os.path.join(work, "plates")
    os.mkdir(plates)
    for program, args, stdin, status, pattern in NAMED:
        for name in [out] + [os.path.join(plates, p + ".ps") for p in ("cyan", "magenta")]:
            if os.path.lexists(name):
                os.remove(name)
        os.symlink("/dev/full", out)
        os.symlink("/dev/full", os.path.join(plates, "cyan.ps"))
        words = [{"KSS": kss, "KSV": ksv, "OUT": out, "PLATES": plates}.get(str(a), str(a))
                 for a in args]
        r = subprocess.run([os.path.join(BIN, program)] + words, cwd=work, capture_output=True,
                           input=stream if stdin == "STREAM" else stdin or b"", timeout=600)
        said = r.stdout + r.stderr
        kept = (os.path.islink(os.path.join(plates, "cyan.ps")) and
                sorted(os.listdir(plates)) == ["cyan.ps"]) if program == "hc_epssep" else \
            os.path.islink(out)
        check(r.returncode == status and re.search(pattern, said) and kept,
              "%s onto a full device: status %d, link kept %s, said %r" %
              (program, r.returncode, kept, said[-300:]))
    for program, args in STDOUT:
        with open("/dev/full", "wb") as full:
            r = subprocess.run([os.path.join(BIN, program)] + [str(a) for a in args],
                               input=stream, stdout=full, stderr=subprocess.PIPE, timeout=600)
        check(r.returncode == 1 and WRITE_FAILED.search(r.stderr),
              "%s %s to a full device: status %d %r" % (program, args, r.returncode,
                                                         r.stderr[-200:]))
    finish()


if __name__ == "__main__":
    main()
