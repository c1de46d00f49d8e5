"""What the import program tests share: the installed programs, the real sample rasters, GDAL and
numpy as judges, a conversation with a program that asks questions, and a list of failures
reported at the end."""
import atexit
import os
import shutil
import struct
import subprocess
import tempfile

import numpy as np
from osgeo import gdal

gdal.UseExceptions()

from checks import failures
from sample_checks import check, finish, sample  # noqa: F401

BIN = os.environ["KESTRUM_BIN"]


def tape_installation(work, images):
    """An installation beside the tested one whose tape devices are the given tape images
    (name: list of records, None for a file mark): the environment to run its programs in. Names
    and paths are quoted, as those in a folder whose name holds a space must be."""
    home = os.path.join(work, "tape_installation")
    os.makedirs(os.path.join(home, "config"))
    installed = os.environ["KESTRUM"]
    for entry in os.listdir(installed):
        if entry != "config":
            os.symlink(os.path.join(installed, entry), os.path.join(home, entry))
    for entry in os.listdir(os.path.join(installed, "config")):
        os.symlink(os.path.join(installed, "config", entry), os.path.join(home, "config", entry))
    devices = []
    for name, records in images.items():
        path = os.path.join(work, os.path.basename(name) + ".ktape")
        with open(path, "wb") as f:
            f.write(b"KTAPE01\n")
            for record in records:
                record = record or b""
                f.write(struct.pack("<I", len(record)) + record)
        devices.append('"%s" "%s"\n' % (name, path))
    with open(os.path.join(home, "config", "LDS_DEVS.CNF"), "w") as f:
        f.writelines(devices)
    return {"KESTRUM": home}


def write_tape_image(path, records):
    """A tape image file (records as tape_installation takes them), put in place at once, as
    a new reel replaces the one in the drive."""
    with open(path + ".new", "wb") as f:
        f.write(b"KTAPE01\n")
        for record in records:
            record = record or b""
            f.write(struct.pack("<I", len(record)) + record)
    os.replace(path + ".new", path)


def workdir():
    """A scratch folder, removed when the script ends without a failure and kept (and named) after
    one, to look into. Its name holds a space and a letter outside ASCII, as a user's folders may."""
    path = tempfile.mkdtemp(prefix="kestrum import ü ")
    atexit.register(remove_unless_failed, path)
    return path


def remove_unless_failed(path):
    if failures:
        print("scratch files kept in %s" % path)
    else:
        shutil.rmtree(path, ignore_errors=True)


def clean_stderr(text):
    """No sanitizer report in what a program wrote on its error stream."""
    return "Sanitizer" not in text and "runtime error" not in text


def run(program, args, cwd, stdin=None, timeout=600, env=None):
    """Runs an installed program (with env added to the environment); its status, standard
    output and standard error (text)."""
    r = subprocess.run([os.path.join(BIN, program)] + [str(a) for a in args], cwd=cwd,
                       input=stdin.encode() if isinstance(stdin, str) else stdin,
                       capture_output=True, timeout=timeout,
                       env=dict(os.environ, **env) if env else None)
    out, err = r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")
    check(clean_stderr(err), "%s %s: sanitizer report:\n%s" % (program, args, err))
    return r.returncode, out, err


def converse(program, args, cwd, exchanges, timeout=600, env=None):
    """Runs a program that asks questions (with env added to the environment): each answer is
    written once its prompt (a text of its standard output) has appeared, after the exchange's
    third element, when given, has been called (to change a tape, say). Status, standard output
    and standard error."""
    p = subprocess.Popen([os.path.join(BIN, program)] + [str(a) for a in args], cwd=cwd,
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=dict(os.environ, **env) if env else None)
    seen = b""
    for prompt, answer, *before in exchanges:
        while prompt.encode() not in seen:
            chunk = os.read(p.stdout.fileno(), 65536)
            if not chunk:
                break
            seen += chunk
        for call in before:
            call()
        if p.poll() is None:
            p.stdin.write(answer.encode())
            p.stdin.flush()
    out, err = p.communicate(timeout=timeout)
    err = err.decode(errors="replace")
    check(clean_stderr(err), "%s %s: sanitizer report:\n%s" % (program, args, err))
    return p.returncode, (seen + out).decode(errors="replace"), err


def tool(*args, cwd=None):
    """Runs an independent tool that must succeed; its standard output."""
    r = subprocess.run([str(a) for a in args], cwd=cwd, capture_output=True, text=True,
                       timeout=300)
    if r.returncode != 0:
        raise RuntimeError("%s: status %d\n%s%s" % (" ".join(map(str, args)), r.returncode,
                                                    r.stdout, r.stderr))
    return r.stdout


def read(path):
    """A file's bytes; None when it is not there."""
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def header_text(path):
    """A header's text; empty when it is not there."""
    if not os.path.exists(path):
        return ""
    with open(path) as f:
        return f.read()


def header_value(text, key):
    """The value of the first "key = value" line of a dataset header, quotes removed."""
    for line in text.splitlines():
        words = line.strip().split("=", 1)
        if len(words) == 2 and words[0].strip() == key:
            return words[1].strip().strip('"')
    return None


def dataset(path, dtype, lines, cells, bands=1):
    """The cells of a native dataset's data file as an array (bands, lines, cells)."""
    data = np.fromfile(path, dtype=dtype)
    return data.reshape(lines, bands, cells).transpose(1, 0, 2)


def no_outputs(cwd, stem):
    """Neither the header nor the data file of an output is there."""
    return not os.path.exists(os.path.join(cwd, stem + ".kss")) and \
        not os.path.exists(os.path.join(cwd, stem))


def refuses_malformed(work, program, cases, args=(), stdin=None, suffix=""):
    """Each (what, bytes) case, written as the input (its name ending in suffix), ends the
    program with 1 and a message, leaving no output (and, through run, no sanitizer report)."""
    for what, content in cases:
        name = "malformed_%s%s" % (what, suffix)
        with open(os.path.join(work, name), "wb") as f:
            f.write(content)
        stem = "bad_%s_%s" % (program, what)
        status, out, err = run(program, list(args) + [name, stem + ".kss"], work, stdin=stdin)
        check(status == 1 and (out + err).strip() and no_outputs(work, stem),
              "%s on a %s file: status %d, outputs left %s: %s %s" %
              (program, what, status, not no_outputs(work, stem), out, err))


def random_bytes(count=4096, seed=11):
    return np.random.default_rng(seed).integers(0, 256, count, dtype=np.uint8).tobytes()


def mapview_text(grid):
    """A MapView ASCII grid (header type B) of grid, values eight to a record."""
    def f15(v):
        return "%15.4f" % v
    rows, cols = grid.shape
    lines = ["G%c%2d%2d%5d%5d%s%s" % ("B", 3, 2, cols, rows, f15(100.0), f15(50.0)),
             "R" + f15(1000.0) + f15(1000.0 + 100 * (cols - 1)) + f15(2000.0) +
             f15(2000.0 + 50 * (rows - 1)),
             "O" + f15(1000.0) + f15(2000.0) + "%10.4f" % 0.0 + " ",
             "N" + "%-16s" % "HORIZON_A" + "   " + "%-60s" % "A test grid"]
    values = grid.reshape(-1)
    for start in range(0, len(values), 8):
        lines.append("D" + "".join(f15(v) for v in values[start:start + 8]))
    return "\n".join(lines) + "\n"
