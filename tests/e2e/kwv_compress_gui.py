"""kwv_compress_gui through its probe: the progress dialog's captions and texts while a compression
runs, the completion report, Cancel (the button becomes "Abort" and the output goes), a second
Cancel confirmed with OK, -show and a refused input; gdalinfo judges the output."""
import os
import re
import resource
import shutil
import signal
import subprocess

import numpy as np

from export_support import check, finish, make_dataset, workdir

PROBE = os.path.join(os.environ["KESTRUM_TEST_BIN"], "kwv_compress_gui_probe")
DATA = os.path.join(os.environ["KESTRUM_TEST_DATA"], "ksmde")
work = workdir()
for f in ("rgb", "rgb.kss", "rgb.hdr"):
    shutil.copy(os.path.join(DATA, f), work)


def probe(*words, steps=()):
    r = subprocess.run([PROBE] + list(words) + ["--"] + list(steps), capture_output=True,
                       text=True, cwd=work, timeout=600)
    check("Sanitizer" not in r.stderr and "runtime error" not in r.stderr,
          "%s: sanitizer report:\n%s" % (words, r.stderr))
    return r.returncode, r.stdout.splitlines()


def path(name):
    return os.path.join(work, name)


def lines(out, head):
    return [l[len(head):] for l in out if l.startswith(head)]


# A whole compression: the dialog's texts at its start, "N% Compressing Image" captions rising,
# the completion report, and a JPEG 2000 file gdalinfo reads.
status, out = probe("rgb.kss", "-o", "o.jp2", "-c", "10",
                    steps=("dump", "c1019", "dump", "c1003", "dump", "c1006", "title"))
check(status == 0, "a compression ends with 0: %d\n%s" % (status, out))
check("c1019=Creating compressed JPEG 2000 image file" in out and "c1003=%s" % path("o.jp2") in out
      and "c1006=Unknown" in out and "title: Compressing Image" in out,
      "the dialog's first texts: %s" % out[:6])
captions = lines(out, "caption: ")
percents = [int(re.fullmatch(r"(\d+)% Compressing Image", c).group(1)) for c in captions]
check(len(percents) >= 3 and percents == sorted(percents) and percents[-1] <= 99,
      "rising percent captions: %s" % captions)
report = lines(out, "notice: ")
check(len(report) == 1 and report[0].startswith("Compression of file rgb.kss to\\r\\nJPEG 2000 file ")
      and "o.jp2 complete.\\r\\n" in report[0] and "target ratio was 10:1\\r\\n" in report[0]
      and re.search(r"Output filesize is [0-9.]+ KB\\r\\nTime taken was ", report[0]),
      "the completion report: %s" % report)
check(lines(out, "icon: ")[:1] == ["information"], "the report of success: %s" % out)
info = subprocess.run(["gdalinfo", path("o.jp2")], capture_output=True, text=True).stdout
check("Size is 320, 256" in info, "gdalinfo reads the output: %s" % info[:200])
size_kb = os.path.getsize(path("o.jp2")) / 1024
shown = float(re.search(r"Output filesize is ([0-9.]+) KB", report[0]).group(1))
check(abs(shown - size_kb) < 0.1 + size_kb * 0.005, "the size text: %s %s" % (shown, size_kb))

# The GUI thread held busy while the compressor runs (a loaded machine): the percentages are
# still shown one by one, not only the last of them.
status, out = probe("rgb.kss", "-o", "h.jp2", "-c", "10", steps=("hold", "3"))
held = [int(re.fullmatch(r"(\d+)% Compressing Image", c).group(1))
        for c in lines(out, "caption: ")]
check(status == 0 and len(held) >= 3 and held == sorted(held) and held[-1] <= 99,
      "rising percent captions after a busy GUI thread: %d %s" % (status, held))

# A larger compression stopped by Cancel: the button reads "Abort", the status "Cleaning up...",
# and the output is gone once the compressor has stopped; no report, status 1.
rng = np.random.default_rng(3)
make_dataset(work, "big", rng.integers(0, 256, (3, 1500, 2000)).astype(np.uint8))
status, out = probe("big.kss", "-o", "big.jp2", "-c", "10",
                    steps=("idle", "0.5", "press", "c1001", "dump", "c1001", "dump", "c1019"))
check("c1001=Abort" in out and "c1019=Cleaning up..." in out, "after Cancel: %s" % out[-6:])
# The compressor's own message about the stop appears, the completion report does not.
notices = lines(out, "notice: ")
check(status == 1 and not any(n.startswith("Compression of file") for n in notices)
      and any("The compression was cancelled" in n for n in notices),
      "a stopped compression: %d %s" % (status, notices))
check(not os.path.exists(path("big.jp2")), "no output after a stop: %s" % os.listdir(work))

# Cancel twice: the question, and OK ends the dialog at once; the output still goes.
status, out = probe("big.kss", "-o", "big2.jp2", "-c", "10",
                    steps=("idle", "0.5", "press", "c1001", "press", "c1001", "answer", "ok"))
check(status == 1, "a second Cancel with OK: %d %s" % (status, out[-4:]))
asked = any(l.startswith("notice: Select OK to abort, or Cancel to continue cleanup operation")
            for l in out)
check(asked, "the question after the second Cancel: %s" % out[-6:])
check(not os.path.exists(path("big2.jp2")), "no output after an abort: %s" % os.listdir(work))

# A write failure halfway (a file-size limit) ends the dialog, reports no completion and leaves
# no output.
def small_files():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (8000, 8000))


r = subprocess.run([PROBE, "rgb.kss", "-o", "f.jp2", "-c", "2", "--"], capture_output=True,
                   text=True, cwd=work, timeout=300, preexec_fn=small_files)
check(r.returncode == 1 and "Compression of file" not in r.stdout,
      "a failed write: %d %s" % (r.returncode, r.stdout.splitlines()[-3:]))
check(not os.path.exists(path("f.jp2")), "no output after a failed write: %s" % os.listdir(work))

# -show compresses nothing and reports nothing.
status, out = probe("rgb.kss", "-o", "s.jp2", "-show")
check(status == 0 and not lines(out, "notice: ") and not os.path.exists(path("s.jp2")),
      "-show: %d %s" % (status, out))

# A refused input: its message in a message box, status 1, no dialog.
status, out = probe("missing.kss", "-o", "m.jp2")
check(status == 1 and len(lines(out, "notice: ")) >= 1 and not lines(out, "caption: ")
      and "information" not in lines(out, "icon: "),
      "a missing input: %d %s" % (status, out))

# --help, as a person asks any program: the usage text in its message box, no input refused.
status, out = probe("--help")
check(status == 1 and [n[:7] for n in lines(out, "notice: ")] == ["Usage: "]
      and not lines(out, "caption: "), "--help: %d %s" % (status, out))

# Started without arguments: the main dialog. The input derives the output (rgb.jp2 would sit
# beside the input's own header rgb.kss, so the name takes "_jp2"), the sizes and the world-file
# extension; the ratio edit keeps its value for 0 and 101; signed output bits of 1 become 2 and
# 30 becomes 28; OK compresses, and the dialog opens again until Cancel.
status, out = probe(steps=(
    "field", "c1009", "rgb.kss", "dump", "c1010", "dump", "c1018", "dump", "c1027",
    "field", "c1013", "35", "field", "c1013", "0", "dump", "c1013", "field", "c1013", "101",
    "dump", "c1013", "toggle", "c1024", "1", "field", "c1023", "1", "dump", "c1023",
    "field", "c1023", "30", "dump", "c1023", "toggle", "c1024", "0", "field", "c1023", "8",
    "press", "c1", "next", "next", "dump", "c1010", "press", "c2"))
check(status == 0, "the dialog program ends with 0 after Cancel: %d %s" % (status, out[-3:]))
check("c1010=rgb_jp2.jp2" in out and "c1027=.j2w" in out
      and "c1018=%d KB" % round(320 * 256 * 3 / 1024) in out,
      "the derived output, world-file extension and input size: %s" % out[:4])
check(out.count("c1013=35") == 2, "0 and 101 keep the ratio: %s" % out)
check("c1023=2" in out and "c1023=28" in out, "signed bit limits: %s" % out)
report = lines(out, "notice: ")
check(len(report) == 1 and "target ratio was 35:1" in report[0] and "rgb_jp2.jp2 complete" in report[0],
      "the compression the dialog set up: %s" % report)
info = subprocess.run(["gdalinfo", path("rgb_jp2.jp2")], capture_output=True, text=True).stdout
check("Size is 320, 256" in info, "gdalinfo reads the dialog's output: %s" % info[:200])

# An output name that exists is asked about; an existing header of its name refuses it.
open(path("exist.jp2"), "w").close()
open(path("clash.kss"), "w").close()
status, out = probe(steps=("field", "c1009", "rgb.kss", "reply", "no", "field", "c1010",
                           "exist.jp2", "field", "c1010", "clash.jp2", "press", "c2"))
notices = lines(out, "notice: ")
check(any(n.startswith("Do you want to overwrite exist.jp2?") for n in notices)
      and any(n.startswith("The KSS file clash.kss already exists and clashes with the output "
                           "file clash.jp2") for n in notices),
      "the overwrite question and the header clash: %s" % notices)
check(status == 0 and os.path.getsize(path("exist.jp2")) == 0, "nothing written: %d" % status)

# Files dropped from another program: only the first counts, and only an algorithm or a
# translator's extension; the output chooser's file type swaps the typed name's extension.
open(path("x.ALG"), "w").close()
status, out = probe(steps=(
    "drop", "1", path("notes.xyz"), "dump", "c1009", "drop", "2", path("notes.xyz"), path("x.ALG"),
    "dump", "c1009", "drop", "2", path("x.ALG"), path("notes.xyz"), "dump", "c1009",
    "press", "c1011", "idle", "0.3", "typename", "a_jp2.jp2", "filetype", "1", "typed",
    "filetype", "0", "typed", "typename", "", "filetype", "1", "typed", "press", "c2"))
check(lines(out, "c1009=") == ["", "", path("x.ALG")], "dropped inputs: %s" % out)
check(lines(out, "typed=") == ["a_kwv.kwv", "a_jp2.jp2", "*.kwv"], "file type swaps: %s" % out)

# Multiband chosen for an input of five named bands: the sizes count the five bands, not the three
# of the colour compression chosen before.
make_dataset(work, "five", np.zeros((5, 128, 160), np.uint8))
with open(path("five.kss")) as f:
    header = f.read()
names = "".join('\t\tBandId Begin\n\t\t\tValue\t\t= "b%d"\n\t\tBandId End\n' % i for i in range(5))
with open(path("five.kss"), "w") as f:
    f.write(header.replace("NrOfBands\t= 5\n", "NrOfBands\t= 5\n" + names))
status, out = probe(steps=("field", "c1009", "five.kss", "field", "c1013", "20", "dump", "c1018",
                           "choose", "c1012", "2", "dump", "c1018", "dump", "c1019", "press", "c2"))
check(lines(out, "c1018=") == ["60.0 KB", "100 KB"] and lines(out, "c1019=") == ["5.00 KB"],
      "the sizes of a colour and a multiband compression of five bands: %s" % out)

finish()
