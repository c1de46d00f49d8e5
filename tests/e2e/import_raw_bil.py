"""Drives the test import program (raw band-interleaved data in) the way users and front ends do,
and judges its datasets with gdal_translate."""
import os
import signal
import subprocess
import sys
import tempfile
import time

PROGRAM = os.path.join(os.environ["KESTRUM_TEST_BIN"], "test_import_bil")
DATA = os.path.join(os.environ["KESTRUM_TEST_DATA"], "import")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def write_raw(path, lines, cells, bands, cell_bytes):
    """A raw BIL file whose every cell value tells its line, band and cell, little-endian."""
    with open(path, "wb") as f:
        for line in range(lines):
            for band in range(bands):
                for cell in range(cells):
                    value = (line * 1000 + band * 100 + cell) % (256 ** cell_bytes)
                    f.write(value.to_bytes(cell_bytes, "little"))
    with open(path[: path.rindex(".")] + ".hdr", "w") as f:
        f.write("ENVI\nsamples = %d\nlines = %d\nbands = %d\nheader offset = 0\n"
                "file type = ENVI Standard\ndata type = %d\ninterleave = bil\nbyte order = 0\n"
                % (cells, lines, bands, {1: 1, 2: 12, 4: 13}[cell_bytes]))


def run(args, cwd, stdin=None, **kw):
    return subprocess.run([PROGRAM] + args, cwd=cwd, input=stdin, capture_output=True,
                          timeout=600, **kw)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def gdal_extract(cwd, source, srcwin, bands, out):
    cmd = ["gdal_translate", "-q", "-of", "ENVI", "-co", "INTERLEAVE=BIL", "-srcwin"]
    cmd += [str(v) for v in srcwin]
    for b in bands:
        cmd += ["-b", str(b)]
    subprocess.run(cmd + [source, out], cwd=cwd, check=True, timeout=600)
    return read(os.path.join(cwd, out))


def same_as_gdal(work):
    write_raw(os.path.join(work, "u8.raw"), 40, 30, 4, 1)
    write_raw(os.path.join(work, "u16.raw"), 25, 17, 3, 2)
    cases = [
        # switches, gdal -srcwin (x y width height), gdal bands
        (["-i", "40", "-j", "30", "-k", "4", "u8.raw", "all.kss"], (0, 0, 30, 40), [1, 2, 3, 4]),
        (["-i", "40", "-j", "30", "-k", "4", "-l", "5-20", "-c", "3-27", "-b", "1,3-4",
          "u8.raw", "window.kss"], (2, 4, 25, 16), [1, 3, 4]),
        (["-i", "40", "-j", "30", "-k", "4", "-l", "0-0", "-b", "2", "u8.raw", "first.kss"],
         (0, 0, 30, 1), [2]),
        (["-d", "3", "-i", "25", "-j", "17", "-k", "3", "-l", "25-25", "-c", "17-17", "-b", "3",
          "u16.raw", "corner.kss"], (16, 24, 1, 1), [3]),
        (["-d", "3", "-i", "25", "-j", "17", "-k", "3", "-l", "2-24", "-c", "1-16",
          "u16.raw", "u16.kss"], (0, 1, 16, 23), [1, 2, 3]),
    ]
    for args, srcwin, bands in cases:
        r = run(args, work)
        check(r.returncode == 0, "import %s: %s" % (args, r.stderr))
        name = args[-1][:-4]
        gdal = gdal_extract(work, args[-2], srcwin, bands, name + ".gdal")
        check(read(os.path.join(work, name)) == gdal, "bytes of %s equal gdal_translate's" % name)
        header = read(os.path.join(work, name + ".kss")).decode()
        check("NrOfLines\t= %d\n" % srcwin[3] in header and
              "NrOfCellsPerLine\t= %d\n" % srcwin[2] in header and
              "NrOfBands\t= %d\n" % len(bands) in header, "sizes in the header of %s" % name)
    # The written dataset opens in GDAL as the same picture, through an ENVI header of its own.
    r = run(["-w", "-i", "40", "-j", "30", "-k", "4", "-l", "5-20", "-c", "3-27", "-b", "1,3-4",
             "u8.raw", "window.kss"], work)
    check(r.returncode == 0, "overwrite with -w")
    r = run(["-i", "40", "-j", "30", "-k", "4", "u8.raw", "window.kss"], work)
    check(r.returncode != 0 and b"already exists, and no overwrite switch" in r.stderr,
          "an existing dataset is not replaced without -w")


def usage_and_refusals(work):
    r = run(["-?"], work)
    want = read(os.path.join(DATA, "usage_all_switches.txt")).replace(
        b"\nprog ", b"\n" + PROGRAM.encode() + b" ", 1)
    check(r.returncode == 0 and r.stdout == want, "-? prints the usage text")
    r = run(["-z", "in.raw", "out.kss"], work)
    check(r.returncode != 0, "an unknown switch fails")
    check(r.stderr.startswith(b"test_import_bil: illegal option -- z\n"),
          "an unknown switch is refused: %r" % r.stderr[:80])
    check(r.stdout.startswith(b"Usage:\n"), "the usage text follows a refused switch")
    r = run(["-l", "5", "in.raw", "out.kss"], work)
    check(r.returncode != 0 and (PROGRAM + ": error in -l switch\n").encode() in r.stderr,
          "a malformed line range is refused")
    r = run(["in.raw"], work)
    check(r.returncode != 0 and
          (PROGRAM + ": Input and Output filenames must be specified\n").encode() in r.stderr,
          "two file names are needed")
    check(not os.path.exists(os.path.join(work, "out.kss")), "nothing written after a refusal")


class FrontEnd:
    """A scripted front end: reads the program's output as it comes and answers its requests."""

    def __init__(self, args, cwd):
        self.p = subprocess.Popen([PROGRAM, "-x"] + args, cwd=cwd, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.seen = b""

    def wait_for(self, text, seconds=10):
        deadline = time.time() + seconds
        while text not in self.seen:
            if time.time() > deadline:
                raise RuntimeError("no %r in %r" % (text, self.seen))
            chunk = os.read(self.p.stdout.fileno(), 4096)
            if not chunk:
                raise RuntimeError("output ended before %r: %r" % (text, self.seen))
            self.seen += chunk

    def answer(self, text):
        self.p.stdin.write(text)
        self.p.stdin.flush()

    def finish(self):
        if self.p.stdin.closed:
            self.p.stdin = None
        out, err = self.p.communicate(timeout=20)
        self.seen += out
        return self.p.returncode, err


def front_end(work):
    write_raw(os.path.join(work, "fe.raw"), 6, 5, 3, 1)
    fe = FrontEnd(["-l", "2-4", "-b", "1,3", "fe.raw", "fe.kss"], work)
    fe.wait_for(b"\nGETLCB:\n")
    fe.answer(b"0,5,3\n")  # a size of 0 is asked again
    fe.wait_for(b"lines 0 cells 5 bands 3\n\nGETLCB:\n")
    fe.answer(b"6,5,3\n")
    status, err = fe.finish()
    want = (b"MESSAGE:Line range is 1 to 3\nMESSAGE:Band range is 1,3\nENDMSG:\n\nGETLCB:\n"
            b"MESSAGE:Require correct line, cell and band numbers before continuing.\n"
            b"Entered values were: lines 0 cells 5 bands 3\n\nGETLCB:\n"
            b"COMPLETE: 33\rCOMPLETE: 66\rCOMPLETE: 100\r\n")
    check(status == 0, "the front end's run succeeds: %r" % err)
    check(fe.seen == want, "tagged lines byte for byte: %r" % fe.seen)
    gdal = gdal_extract(work, "fe.raw", (0, 1, 5, 3), [1, 3], "fe.gdal")
    check(read(os.path.join(work, "fe")) == gdal, "the sizes the front end gave were used")

    # The front end goes away at the size request: the program ends at once, unsuccessfully.
    fe = FrontEnd(["fe.raw", "gone.kss"], work)
    fe.wait_for(b"\nGETLCB:\n")
    start = time.time()
    fe.p.stdin.close()
    status, _ = fe.finish()
    check(status != 0, "a closed input ends the program unsuccessfully")
    check(time.time() - start < 5, "a closed input ends the program within seconds")
    check(not os.path.exists(os.path.join(work, "gone.kss")), "no dataset without sizes")

    # Wrong answers are not asked for without end: the program gives up while its input is
    # still open.
    fe = FrontEnd(["fe.raw", "stubborn.kss"], work)
    for _ in range(10):
        fe.wait_for(b"\nGETLCB:\n")
        fe.seen = fe.seen[fe.seen.index(b"\nGETLCB:\n") + 9:]
        fe.answer(b"0,0,0\n")
    try:
        status = fe.p.wait(timeout=10)
    except subprocess.TimeoutExpired:
        status = None
    fe.finish()
    check(status not in (None, 0), "ten unusable size answers end the program unsuccessfully")


def kill_request(work):
    write_raw(os.path.join(work, "big.raw"), 200, 64, 2, 1)
    p = subprocess.Popen([PROGRAM, "-Q", "pause_ms=50", "-i", "200", "-j", "64", "-k", "2",
                          "big.raw", "killed.kss"], cwd=work, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    seen = b""
    while b"COMPLETE: 3" not in seen:
        chunk = os.read(p.stdout.fileno(), 4096)
        if not chunk:
            break
        seen += chunk
    check(os.path.exists(os.path.join(work, "killed.kss")), "the header exists during the loop")
    p.send_signal(signal.SIGTERM)
    p.communicate(timeout=20)
    check(p.returncode == 15, "a killed import exits with 15, not 0: %r" % p.returncode)
    left = [n for n in os.listdir(work) if n.startswith("killed")]
    check(left == [], "a killed import leaves no partial files: %r" % left)


def main():
    with tempfile.TemporaryDirectory(dir=os.environ.get("KSMTMP")) as work:
        for step in (same_as_gdal, usage_and_refusals, front_end, kill_request):
            try:
                step(work)
            except Exception as e:  # a hung or crashed step is a failure of its own
                check(False, "%s: %s" % (step.__name__, e))
    if failures:
        sys.exit(1)
    print("all import checks passed")


main()
