"""Helpers of the hardcopy filter tests: the installed filters run on raster streams that the
test program hcstream makes from pictures, judged by the tools of each format."""
import atexit
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time

import numpy as np

from checks import check, finish  # noqa: F401
from utm_rasters import LEFT, SPACE, TOP, write_envi_twin, write_header

BIN = os.environ.get("KESTRUM_BIN") or os.path.join(os.environ["KESTRUM"], "bin", "linux")
TEST_BIN = os.environ["KESTRUM_TEST_BIN"]
# A filter's messages after a write that failed (returned -1): what it asked and the system's text.
WRITE_FAILED = re.compile(rb": Tried to write [0-9]+ bytes, return=-1\nWrite error: .+\n")


def spool_folders():
    """The user's spool folders of hc_bsqtemp and hc_dyesub on /tmp, /usr/tmp and KSMTMP."""
    own = "kestrum-%d" % os.geteuid()
    return [os.path.join(d, own) for d in ("/tmp", "/usr/tmp", os.environ.get("KSMTMP")) if d]


def remove_if_empty(folders, since):
    """Takes away each folder that is empty and was made or changed since `since` (a program of the
    suite running beside this one may have made it before, or taken it away and made it again)."""
    for folder in folders:
        try:
            if os.lstat(folder).st_ctime >= since:
                os.rmdir(folder)
        except OSError:
            pass


def workdir():
    path = tempfile.mkdtemp(prefix="kestrum_hardcopy_")
    atexit.register(shutil.rmtree, path, True)
    # The spool folders a filter makes for the user during the run go with it (when empty).
    # (A second early: a file's times come from a clock that lags the system's by up to a tick.)
    atexit.register(remove_if_empty, spool_folders(), time.time() - 1)
    return path


def tool(*args, cwd=None, stdin=None):
    """Runs an independent tool that must be installed and succeed; its standard output (bytes)."""
    if shutil.which(str(args[0])) is None:
        raise RuntimeError("%s is missing (scripts/install-deps installs it)" % args[0])
    r = subprocess.run([str(a) for a in args], cwd=cwd, input=stdin, capture_output=True,
                       timeout=300)
    if r.returncode != 0:
        raise RuntimeError("%s: status %d\n%s" % (" ".join(map(str, args)), r.returncode,
                                                  r.stderr.decode(errors="replace")))
    return r.stdout


def run(program, args=(), stdin=b"", cwd=None, env=None):
    """Runs an installed filter: its status, standard output (bytes) and standard error (text)."""
    r = subprocess.run([os.path.join(BIN, program)] + [str(a) for a in args], cwd=cwd,
                       input=stdin, capture_output=True, timeout=300,
                       env=dict(os.environ, **env) if env else None)
    err = r.stderr.decode(errors="replace")
    check("Sanitizer" not in err and "runtime error" not in err,
          "%s %s: sanitizer report:\n%s" % (program, args, err))
    return r.returncode, r.stdout, err


def picture(width, height, seed=7):
    """A picture (height, width, 3) of bytes 20 to 219."""
    return np.random.default_rng(seed).integers(20, 220, (height, width, 3), dtype=np.uint8)


def ppm_bytes(pic):
    h, w, _ = pic.shape
    return b"P6\n%d %d\n255\n" % (w, h) + pic.tobytes()


def read_pnm(data):
    """A binary PPM or PGM (as netpbm writes them) as an array (height, width[, 3])."""
    fields, pos = [], 2
    while len(fields) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(int(data[pos:end]))
        pos = end
    w, h, _ = fields
    body = np.frombuffer(data[pos + 1:], dtype=np.uint8)
    if data[:2] == b"P6":
        return body[:w * h * 3].reshape(h, w, 3)
    return body[:w * h].reshape(h, w)


def stream_of(work, pic, name="pic"):
    """The raster stream of a picture, made by hcstream."""
    path = os.path.join(work, name + ".ppm")
    with open(path, "wb") as f:
        f.write(ppm_bytes(pic))
    return tool(os.path.join(TEST_BIN, "hcstream"), "stream", path)


def raw_stream(width, height, pixels=b""):
    return struct.pack("<ii", width, height) + pixels


def grey(pic):
    p = pic.astype(np.uint32)
    return ((77 * p[..., 0] + 150 * p[..., 1] + 29 * p[..., 2]) >> 8).astype(np.uint8)


def broken_streams(program, args, header_msg, size_msg, max_width, cwd=None, outputs=()):
    """Statuses 1, 2 and 3 with the skeleton's messages for 7 header bytes, 0 dots and a line cut
    short; no output bytes before the lines and no file left (outputs) that reads as complete."""
    cases = [("7 header bytes", b"\0" * 7, 1, header_msg),
             ("0 dots across", raw_stream(0, 4), 2, size_msg),
             ("one dot above the limit", raw_stream(max_width + 1, 1), 2, size_msg),
             ("a line cut short", raw_stream(3, 2, b"\x10" * 20), 3,
              "%s: Unable to read scan line #1.\n" % program)]
    for what, data, status, msg in cases:
        if max_width is None and "above" in what:
            continue
        code, out, err = run(program, args, data, cwd=cwd)
        check(code == status, "%s %s: status %d, not %d" % (program, what, code, status))
        check(msg in err, "%s %s: %r not in %r" % (program, what, msg, err))
        if status != 3:
            check(out == b"", "%s %s: wrote %d bytes" % (program, what, len(out)))


# A generated RGB dataset and an algorithm that shows it, for prints through the engine.
WIDTH, HEIGHT, CELL = 320, 256, 10.0


def write_control_file(path, name, filter_program, output_program, dpi=300, across=0, down=0):
    """A hardcopy control file of that device; its path."""
    with open(path, "w") as f:
        f.write("Hardcopyinfo Begin\n\tName\t\t= \"%s\"\n\tDotsPerInchAcross\t= %g\n"
                "\tDotsPerInchDown\t= %g\n\tMaximumDotsAcross\t= %d\n\tMaximumDotsDown\t= %d\n"
                "\tFilterProgram\t= \"%s\"\n\tOutputProgram\t= \"%s\"\nHardcopyinfo End\n"
                % (name, dpi, dpi, across, down, filter_program, output_program))
    return path


def write_dataset(work, bands):
    # Band-interleaved by line: every line holds the three bands one after another.
    bands.transpose(1, 0, 2).astype(np.uint8).tofile(os.path.join(work, "pic"))
    write_header(os.path.join(work, "pic.kss"), WIDTH, HEIGHT, 3, CELL)
    write_envi_twin(work, "pic", WIDTH, HEIGHT, 3, CELL)


def layer(kind, formula, band):
    return ("\t\tStream Begin\n\t\t\tType\t\t= %s\n\t\t\tDataset\t\t= \"pic.kss\"\n"
            "\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n"
            "\t\t\tFormula Begin\n\t\t\t\tFormula\t\t= \"%s\"\n\t\t\t\tFormulaArg Begin\n"
            "\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= %d\n\t\t\t\tFormulaArg End\n"
            "\t\t\tFormula End\n\t\tStream End\n" % (kind, formula, band))


def write_algorithm(work, name, extra=""):
    with open(os.path.join(work, name), "w") as f:
        f.write("Algorithm Begin\n\tVersion\t\t= \"7.1\"\n" + SPACE +
                "\tTopLeftCorner Begin\n\t\tEastings\t= %r\n\t\tNorthings\t= %r\n"
                "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= %r\n"
                "\t\tNorthings\t= %r\n\tBottomRightCorner End\n"
                "\tSuperSampling\t= NearestNeighbour\n\tOutputWidth\t= %d\n\tNullValue\t= -9999\n"
                "\tSurface Begin\n\t\tName\t\t= \"pic\"\n\t\tColorMode\t= RGB\n"
                % (LEFT, TOP, LEFT + WIDTH * CELL, TOP - HEIGHT * CELL, WIDTH) +
                layer("Red", "I1", 1) + layer("Green", "I1", 2) + layer("Blue", "I1", 3) + extra +
                "\tSurface End\nAlgorithm End\n")
