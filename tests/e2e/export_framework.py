"""The switches and checks every raster exporter shares, as one table of cases run through each
installed exporter: the status, the message and whether an output file exists afterwards."""
import os

import numpy as np

from export_support import check, finish, make_dataset, run, workdir

EXPORTERS = ["exp_erdasimg", "exp_pnm", "exp_xyz", "exp_ascii", "exp_geosoft"]

# (switches, status, text the messages must hold (None: no message at all), output left)
CASES = [
    (["-t", "-b", "1,3,6-80"], 0, "# of bands  : 3 (you specify)", False),
    (["-b", "3,1"], 1, "Band request not in strictly ascending order: '3,1'", False),
    (["-b", "5-2"], 1, "Band request invalid: '5-2'", False),
    (["-b", ""], 1, None, False),
    (["-l", "5"], 1, "error in CELL command-line switch", False),
    (["-c", "0-200"], 1, "Bad first cell 0 (must be at least 1)", False),
    (["-l", "1-13"], 1, "Bad last line 13 (maximum 12)", False),
    (["-l", "1-12"], 0, "", True),
    (["-b", "1-4"], 1, "Bad number of bands 4 (maximum 3)", False),
    (["-b", "2-4"], 1, "Bad band list specification", False),
    (["-s", "200", "-c", "2-9"], 0, "", True),
    (["-X"], 1, "Illegal switch 'X'", False),
]


def main():
    work = workdir()
    data = np.random.default_rng(1).integers(0, 200, (3, 12, 9), dtype=np.uint8)
    kss, _ = make_dataset(work, "three", data)
    for program in EXPORTERS:
        out = os.path.join(work, "out_" + program)
        for args, status, text, left in CASES:
            if os.path.exists(out):
                os.remove(out)
            names = [kss] if "-t" in args else [kss, out]
            got, stdout, err = run(program, args + names, work)
            said = stdout + err
            ok = got == status and os.path.exists(out) == left and (
                said.strip() == "" if text is None else text in said)
            check(ok, "%s %s: status %d, output %s, said %r" % (program, args, got,
                                                                os.path.exists(out), said))
        # An existing output is kept unless -w allows replacing it.
        with open(out, "wb") as f:
            f.write(b"keep")
        got, stdout, err = run(program, [kss, out], work)
        with open(out, "rb") as f:
            kept = f.read()
        check(got == 1 and "no overwrite switch" in err and kept == b"keep",
              "%s over an existing file without -w: status %d, %r" % (program, got, err))
        got, _, err = run(program, ["-w", kss, out], work)
        check(got == 0 and os.path.getsize(out) > 4, "%s -w: status %d %s" % (program, got, err))
        # The input must be a header or an algorithm.
        got, _, err = run(program, [os.path.join(work, "three.img"), out + "2"], work)
        check(got == 1 and "must have '.kss' or '.ksv' or '.alg' extent" in err,
              "%s on an .img input: status %d %r" % (program, got, err))
    widest_header(work)
    finish()


def widest_header(work):
    """A header of 2^31 - 1 cells a line (over a data file of four bytes): the export framework
    and the compressor refuse it with a message that says the lines are too long, write nothing,
    and no sanitizer reports (run checks that)."""
    wide = os.path.join(work, "wide.kss")
    with open(wide, "w") as f:
        f.write("DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
                "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tRasterInfo Begin\n"
                "\t\tCellType\t= Unsigned8BitInteger\n\t\tNrOfLines\t= 3\n"
                "\t\tNrOfCellsPerLine\t= 2147483647\n\t\tNrOfBands\t= 1\n"
                "\tRasterInfo End\nDatasetHeader End\n")
    with open(os.path.join(work, "wide"), "wb") as f:
        f.write(b"abcd")
    for program in EXPORTERS:
        got, stdout, err = run(program, ["-w", wide, os.path.join(work, "wide_" + program)], work)
        check(got != 0 and (stdout + err).strip() != "",
              "%s of the widest header: status %d %r" % (program, got, stdout + err))
    for out in ("wide.kwv", "wide.jp2"):
        for mode in ("-g", "-rgb", "-multi"):
            got, stdout, err = run("kwv_compress", [wide, "-o", os.path.join(work, out), mode,
                                                    "-nowait"], work)
            # Refused by the compressor's own size check or, before it, by the engine's.
            said = stdout + err
            check(got != 0 and ("too wide" in said or "cells per line, more than" in said) and
                  not os.path.exists(os.path.join(work, out)),
                  "kwv_compress %s %s of the widest header: status %d %r" %
                  (out, mode, got, stdout + err))


if __name__ == "__main__":
    main()
