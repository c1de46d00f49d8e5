"""kwv_compress compresses the test RGB dataset to JPEG 2000 and reports what it did; gdalinfo
judges the output."""
import os
import re
import resource
import signal
import shutil
import subprocess
import tempfile

from checks import check, finish

KSMBIN = os.path.join(os.environ["KESTRUM"], "bin", "linux")
PROGRAM = os.path.join(KSMBIN, "kwv_compress")
DATA = os.path.join(os.environ["KESTRUM_TEST_DATA"], "ksmde")
work = tempfile.mkdtemp(prefix="kestrum_kwv_", dir=os.environ.get("KSMTMP"))
for f in ("rgb", "rgb.kss", "rgb.hdr"):
    shutil.copy(os.path.join(DATA, f), work)


def run(*words, before=()):
    # Bytes as written: the reports end their lines with a carriage return and a line feed.
    r = subprocess.run(list(before) + [PROGRAM] + list(words), capture_output=True, cwd=work,
                       timeout=300)
    err = r.stderr.decode(errors="replace")
    check("Sanitizer" not in err and "runtime error" not in err,
          "%s: sanitizer report:\n%s" % (words, err))
    return r.returncode, r.stdout.decode(errors="replace")


def gdal(path):
    return subprocess.run(["gdalinfo", path], capture_output=True, text=True).stdout


def geo(text):
    return [l for l in text.splitlines() if l.startswith(("Size is", "Origin", "Pixel Size"))]


status, out = run("rgb.kss", "-o", "o.jp2", "-c", "10", "-nowait")
check(status == 0, "a compression ends with 0: %d\n%s" % (status, out))
info = gdal(os.path.join(work, "o.jp2"))
check("Size is 320, 256" in info, "gdalinfo reads the output's size: %s" % info)
check(geo(info) == geo(gdal(os.path.join(work, "rgb.kss"))),
      "the source's georeference: %s" % geo(info))
kb = round(320 * 256 * 3 / 1024)
check("Input:  %dKB [320 x 256 by " % kb in out, "the input size in KB: %s" % out)
check("Input cells per line: 320\nInput number of lines: 256\n" in out, "input size: %s" % out)
check("Compression of file rgb.kss to\r\nJPEG 2000 file " in out and "o.jp2 complete.\r\n" in out
      and "target ratio was 10:1\r\n" in out and "Actual compression ratio is " in out,
      "the completion report: %s" % out)
ratio = re.search(r"Actual compression ratio is ([0-9.]+):1", out)
want = 320 * 256 * 3 / os.path.getsize(os.path.join(work, "o.jp2"))
check(ratio is not None and abs(float(ratio.group(1)) - want) < 0.05,
      "actual ratio %s, the colour bytes over the file's %.2f" % (ratio and ratio.group(1), want))

# Grey mode: one band of data (and the opacity band); the ratio stated is the one the file
# reached, the grey bytes over the file's.
status, out = run("rgb.kss", "-o", "g.jp2", "-c", "50", "-g", "-nowait")
ratio = re.search(r"Actual compression ratio is ([0-9.]+):1", out)
want = 320 * 256 / os.path.getsize(os.path.join(work, "g.jp2"))
check(status == 0 and "Band 1 Block=320x256 Type=Byte, ColorInterp=Gray" in
      gdal(os.path.join(work, "g.jp2")), "grey: %d %s" % (status, out))
check(ratio is not None and abs(float(ratio.group(1)) - want) < 0.05,
      "grey: actual ratio %s, the grey bytes over the file's %.2f" % (ratio and ratio.group(1),
                                                                      want))

status, out = run("rgb.kss", "-o", "l.jp2", "-c", "1", "-nowait")
check(status == 0 and "target ratio was lossless (1:1)\r\n" in out, "lossless: %d %s"
      % (status, out))

status, out = run("rgb.kss", "-o", "s.jp2", "-show")
check(status == 0, "-show ends with 0: %d" % status)
check("Input:  %dKB" % kb in out and "Default bit depth: unsigned 8\n" in out,
      "-show reports: %s" % out)
check(not os.path.exists(os.path.join(work, "s.jp2")), "-show writes no file")

status, out = run("-h")
check(status == 0 and "Usage: \nkwv_compress infile" in out, "-h alone: %d %s" % (status, out))
status, out = run("rgb.kss", "-o", "z.jp2", "-h")
check(status == 1, "-h with more arguments fails: %d" % status)
status, out = run("rgb.kss", "-o", "z.jp2", "-c", "0")
check(status == 1 and "Target compression ratio ('0') is not valid.\n" in out,
      "-c 0: %d %s" % (status, out))
check(not os.path.exists(os.path.join(work, "z.jp2")), "no output after a refusal")
status, out = run("missing.kss", "-o", "m.jp2")
check(status == 1, "a missing input fails: %d %s" % (status, out))


def small_files():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (8000, 8000))


# A write failure halfway (a file-size limit) is a failure and leaves no output.
r = subprocess.run([PROGRAM, "rgb.kss", "-o", "f.jp2", "-c", "2", "-nowait"], cwd=work,
                   capture_output=True, preexec_fn=small_files, timeout=300)
check(r.returncode == 1, "a failed write ends with 1: %d" % r.returncode)
check(not os.path.exists(os.path.join(work, "f.jp2")), "a failed write leaves no output")

# A georeferenced source: 160 x 120 cells of 10 m in UTM, three bands named red, green and blue
# that span 0 to 255 (the default algorithm's stretch is then the identity).
import numpy as np  # noqa: E402
from export_support import checksums, make_dataset  # noqa: E402

data = np.random.default_rng(3).integers(0, 256, (3, 120, 160)).astype(np.uint8)
data[:, 0, 0], data[:, 0, 1] = 0, 255
source, twin = make_dataset(work, "en3", data)
ids = "".join('\t\tBandId Begin\n\t\t\tValue\t\t= "%s"\n\t\tBandId End\n' % n
              for n in ("Red", "Green", "Blue"))
with open(source) as f:
    text = f.read()
with open(source, "w") as f:
    f.write(text.replace("\t\tNrOfBands\t= 3\n", "\t\tNrOfBands\t= 3\n" + ids))
status, out = run("en3.kss", "-o", "e.jp2", "-c", "10", "-nowait")
info = gdal(os.path.join(work, "e.jp2"))
check(status == 0 and "Size is 160, 120" in info and geo(info) == geo(gdal(twin)),
      "the UTM source's size and georeference: %d %s" % (status, geo(info)))
check("Input:  %dKB [160 x 120 by " % round(160 * 120 * 3 / 1024) in out,
      "the input size in KB: %s" % out)
status, out = run("en3.kss", "-o", "e1.jp2", "-c", "1", "-nowait")
check(status == 0 and checksums(os.path.join(work, "e1.jp2"))[:3] == checksums(twin),
      "lossless: bands 1 to 3 with the source's checksums: %s against %s"
      % (checksums(os.path.join(work, "e1.jp2")), checksums(twin)))

# Outputs go where they are named, or where the person is told. A relative folder of one letter
# is a folder like any other, not a drive.
os.mkdir(os.path.join(work, "j"))
status, out = run("rgb.kss", "-o", "j/k2.jp2", "-nowait")
check(status == 0 and sorted(os.listdir(os.path.join(work, "j"))) == ["k2.jp2", "k2.kss"] and
      not os.path.exists(os.path.join(work, "k2.jp2")) and "The output file is" not in out,
      "-o j/k2.jp2: %d %s, j holds %s" % (status, out, os.listdir(os.path.join(work, "j"))))
# A folder this process may not write (root keeps its right to write anywhere unless it gives it
# up): the output goes to the current folder, with a notice in the report, but never over a file
# the person did not name.
folder = os.path.join(work, "ro")
os.mkdir(folder, 0o555)
drop = ["setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--inh-caps", "-all"] \
    if os.geteuid() == 0 else []
why = "The output file path:\r\n 'ro'\r\nis NOT writable.\r\n"
for there in ("k3.jp2", "k3.kss"):
    with open(os.path.join(work, there), "wb") as f:
        f.write(b"the person's own file")
    status, out = run("rgb.kss", "-o", "ro/k3.jp2", "-nowait", before=drop)
    check(status == 1 and why.replace("\r", "") + "The file:\n '%s'\nalready exists" %
          os.path.join(work, there) in out and open(os.path.join(work, there), "rb").read() ==
          b"the person's own file" and not os.path.exists(os.path.join(work, "k3.kss" if there ==
                                                                       "k3.jp2" else "k3.jp2")),
          "into a read-only folder over %s: %d %s" % (there, status, out))
    os.remove(os.path.join(work, there))
status, out = run("rgb.kss", "-o", "ro/k3.jp2", "-nowait", before=drop)
moved = os.path.join(work, "k3.jp2")
check(status == 0 and "Size is 320, 256" in gdal(moved) and os.listdir(folder) == [] and
      "file %s complete.\r\n%sThe output file is written to:\r\n '%s'\r\n" % (moved, why, moved)
      in out, "into a read-only folder: %d %s" % (status, out))
# A name that is a pipe or a folder is refused before anything is written.
os.mkfifo(os.path.join(work, "pipe.jp2"))
for name, kind in (("pipe.jp2", "a named pipe (FIFO)"), ("j.jp2", "a directory")):
    if not os.path.exists(os.path.join(work, name)):
        os.mkdir(os.path.join(work, name))
    status, out = run("rgb.kss", "-o", name, "-nowait")
    check(status == 1 and "The output file:\n '%s'\nis %s, not a file.\n" % (name, kind) in out and
          not os.path.isfile(os.path.join(work, name)) and
          not os.path.exists(os.path.join(work, name[:-4] + ".kss")),
          "-o %s: %d %s" % (name, status, out))

# A header of 2^31 - 1 lines of 2^31 - 1 cells: lines longer than the processing engine reads,
# refused with a message that names the dataset, by the compression and by -show alike.
with open(os.path.join(work, "rgb.kss")) as f:
    text = f.read()
with open(os.path.join(work, "huge.kss"), "w") as f:
    f.write(re.sub(r"(NrOfLines|NrOfCellsPerLine)\t= \d+", r"\1\t= 2147483647", text))
shutil.copy(os.path.join(work, "rgb"), os.path.join(work, "huge"))
# An algorithm of that size over the small dataset: no size of it fits 64 bits. The compression
# fails with a message (and no report of the sanitizers); -show states the sizes it can.
with open(os.path.join(DATA, "rgb.alg")) as f:
    text = f.read()
for was in ("MetersX\t= 320", "MetersY\t= 256", "OutputWidth\t= 320"):
    check(was in text, "rgb.alg holds %r" % was)
    text = text.replace(was, re.sub(r"\d+$", "2147483647", was))
with open(os.path.join(work, "huge.alg"), "w") as f:
    f.write(text)
before = sorted(os.listdir(work))
refused = 'The Dataset "huge.kss" has 2147483647 cells per line, more than the'
for words in (("-o", "h.jp2", "-nowait"), ("-show",)):
    status, out = run("huge.kss", *words)
    check(status == 1 and refused in out and sorted(os.listdir(work)) == before,
          "a header of 2^31 - 1 lines and cells, %s: %d %s" % (words, status, out))
status, out = run("huge.alg", "-o", "h.jp2", "-nowait")
check(status == 1 and "is too wide" in out and sorted(os.listdir(work)) == before,
      "an algorithm of 2^31 - 1 lines and cells: %d %s" % (status, out))
status, out = run("huge.alg", "-show")
check(status == 0 and "[2147483647 x 2147483647 by 4 bands]" in out, "-show: %d %s" % (status, out))
shutil.rmtree(work, ignore_errors=True)
finish()
