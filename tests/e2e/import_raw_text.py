"""The raw binary and text raster importers on the Landsat 7 sample as GDAL writes it in each
interleaving: data files equal to GDAL's band-interleaved file, windows equal to gdal_translate's,
the usage exits, and a kill request during a line loop."""
import os
import signal
import subprocess
import time

import numpy as np

from checks import beside_names
from import_support import (check, converse, finish, header_text, header_value, no_outputs,
                            random_bytes, read, refuses_malformed, run, sample, tape_installation,
                            tool, workdir, BIN)

LINES, CELLS, BANDS = 352, 349, 6
SIZES = ["-i", LINES, "-j", CELLS, "-k", BANDS]


def gdal_envi(src, out, interleave, *extra):
    tool("gdal_translate", "-q", "-ot", "UInt16", "-of", "ENVI", "-co",
         "INTERLEAVE=" + interleave, *extra, src, out)
    return out


def raw_imports(work, landsat):
    for il in ("BIL", "BSQ", "BIP"):
        gdal_envi(landsat, os.path.join(work, il.lower() + ".raw"), il)
    reference = read(os.path.join(work, "bil.raw"))
    window = read(gdal_envi(landsat, os.path.join(work, "window.raw"), "BIL",
                            "-srcwin", 4, 10, 26, 10, "-b", 1, "-b", 3))
    for program, source in (("imp_bil", "bil.raw"), ("imp_bsq", "bsq.raw"),
                            ("imp_bip8", "bip.raw")):
        status, _, err = run(program, ["-d", 3, "-o", 2] + SIZES + [source, program + ".kss"],
                             work)
        check(status == 0, "%s: status %d: %s" % (program, status, err))
        check(read(os.path.join(work, program)) == reference,
              "%s writes GDAL's band-interleaved data" % program)
        text = header_text(os.path.join(work, program + ".kss"))
        check(header_value(text, "CellType") == "Unsigned16BitInteger" and
              header_value(text, "ByteOrder") == "LSBFirst", "%s: header %s" % (program, text))
        out = program + "_w"
        status, _, err = run(program, ["-d", 3, "-o", 2] + SIZES +
                             ["-l", "11-20", "-c", "5-30", "-b", "3,1", source, out + ".kss"],
                             work)
        check(status == 0 and read(os.path.join(work, out)) == window,
              "%s: window -l 11-20 -c 5-30 -b 3,1 equals gdal_translate -srcwin: %s" %
              (program, err))
        text = header_text(os.path.join(work, out + ".kss"))
        check(header_value(text, "NrOfLines") == "10" and
              header_value(text, "NrOfCellsPerLine") == "26" and
              header_value(text, "NrOfBands") == "2", "%s: window header" % program)

    # The 16-bit program asks for its byte order, sizes and header length.
    status, out, err = converse("imp_bip16", ["-x", "bip.raw", "bip16.kss"], work,
                                [("ENDGETYN:", "NO\n"), ("GETLCB:", "352,349,6\n"),
                                 ("GETVAL:", "0\n")])
    check(status == 0, "imp_bip16: status %d: %s %s" % (status, out, err))
    check(read(os.path.join(work, "bip16")) == reference, "imp_bip16 writes GDAL's data")
    text = header_text(os.path.join(work, "bip16.kss"))
    check(header_value(text, "ByteOrder") == "LSBFirst" and
          header_value(text, "CellType") == "Unsigned16BitInteger", "imp_bip16 header")
    check("COMPLETE: 100\r" in out, "imp_bip16 reports progress to the front end")


def text_imports(work, landsat):
    # A window of 30 lines, 40 cells and 3 bands, written by numpy as text in two orders.
    ds = tool("gdal_translate", "-q", "-ot", "Float32", "-of", "ENVI", "-co", "INTERLEAVE=BIL",
              "-srcwin", 100, 200, 40, 30, "-b", 2, "-b", 4, "-b", 6, landsat,
              os.path.join(work, "text_ref.raw"))
    del ds
    reference = read(os.path.join(work, "text_ref.raw"))
    cube = np.frombuffer(reference, dtype="<f4").reshape(30, 3, 40)  # lines, bands, cells
    bip = cube.transpose(0, 2, 1).reshape(30, 120)
    np.savetxt(os.path.join(work, "bip.txt"), bip, fmt="%g")
    bsq = cube.transpose(1, 0, 2).reshape(90, 40)
    np.savetxt(os.path.join(work, "bsq.txt"), bsq, fmt="%g")
    for program, source in (("imp_asciibip", "bip.txt"), ("imp_asciibsq", "bsq.txt")):
        out = program[4:]
        status, text, err = run(program, ["-x", source, out + ".kss"], work, stdin="30,40,3\n")
        check(status == 0, "%s: status %d: %s %s" % (program, status, text, err))
        check(read(os.path.join(work, out)) == reference,
              "%s equals gdal_translate -ot Float32 of the window" % program)
        text = header_text(os.path.join(work, out + ".kss"))
        check(header_value(text, "CellType") == "IEEE4ByteReal", "%s: cell type" % program)
    # The same text by lines, and a window of it.
    np.savetxt(os.path.join(work, "bil.txt"), cube.reshape(90, 40), fmt="%g")
    status, _, err = run("imp_asciibil", ["-x", "-l", "3-12", "-c", "5-20", "-b", "1,3",
                                          "bil.txt", "bil_w.kss"], work, stdin="30,40,3\n")
    got = np.fromfile(os.path.join(work, "bil_w"), dtype="<f4").reshape(10, 2, 16)
    check(status == 0 and np.array_equal(got, cube[2:12, [0, 2], 4:20]),
          "imp_asciibil window: %s" % err)
    # Text that is not a number ends the reading: the program's message, 1, nothing left.
    with open(os.path.join(work, "bad.txt"), "w") as f:
        f.write("1 2 3 4 five 6\n" * 40)
    status, out, err = run("imp_asciibil", ["-x", "bad.txt", "bad.kss"], work, stdin="10,4,1\n")
    check(status == 1 and "unexpected EOF while reading line,band,cell" in out and
          no_outputs(work, "bad"), "text that is not a number: %d %s" % (status, out))


def usage_exits(work):
    status, out, _ = run("imp_bil", ["-?"], work)
    check(status == 0 and "Usage" in out, "imp_bil -? ends with 0")
    status, out, _ = run("imp_asciibip", ["-?"], work)
    check(status == 1 and "Usage" in out, "imp_asciibip -? ends with 1")


def kill_during_line_loop(work):
    lines, cells, bands = 2048, 4096, 4
    path = os.path.join(work, "big.bsq")
    np.arange(lines * cells * bands, dtype="<u2").tofile(path)
    full = lines * cells * bands * 2
    p = subprocess.Popen([os.path.join(BIN, "imp_bsq"), "-d", "3", "-i", str(lines), "-j",
                          str(cells), "-k", str(bands), "big.bsq", "killed.kss"], cwd=work,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    # The data are written to a file of the program's own beside the output until complete.
    def beside():
        return beside_names(work, p.pid)

    def size(name):
        try:
            return os.path.getsize(os.path.join(work, name))
        except OSError:
            return 0

    stopped = False
    deadline = time.time() + 60
    while time.time() < deadline and p.poll() is None:
        if any(0 < size(n) < full for n in beside()):
            p.send_signal(signal.SIGSTOP)
            stopped = True
            break
    check(stopped, "imp_bsq was caught in its line loop")
    p.send_signal(signal.SIGTERM)
    p.send_signal(signal.SIGCONT)
    p.wait(timeout=600)
    check(p.returncode == 15, "a kill request ends imp_bsq with 15 (got %s)" % p.returncode)
    check(no_outputs(work, "killed"), "a killed imp_bsq leaves neither file")
    check(not beside(), "a killed imp_bsq leaves nothing beside its output: %s" % beside())


def malformed(work):
    """A cut copy, random bytes and sizes of more than 2^31 cells are refused."""
    whole = read(os.path.join(work, "bil.raw"))
    for program in ("imp_bil", "imp_bsq", "imp_bip8"):
        refuses_malformed(work, program, [("truncated", whole[:len(whole) * 2 // 3]),
                                          ("random", random_bytes())], ["-d", 3, "-o", 2] + SIZES)
        refuses_malformed(work, program, [("huge", random_bytes())],
                          ["-d", 3, "-i", 70000, "-j", 70000, "-k", 1])
    text = read(os.path.join(work, "bip.txt"))
    for program, answer, cases in (
            ("imp_asciibip", "30,40,3\n", [("truncated", text[:len(text) * 2 // 3]),
                                           ("random", random_bytes())]),
            ("imp_asciibip", "70000,70000,1\n", [("huge", b"1 2 3\n")])):
        refuses_malformed(work, program, cases, ["-x"], stdin=answer)


def tape(work):
    """imp_bsq reads a tape image of the band-sequential file as the file itself; a tape that
    breaks off asks for the next volume, and a yes ends the import with nothing left."""
    whole = read(os.path.join(work, "bsq.raw"))
    records = [whole[k:k + 32768] for k in range(0, len(whole), 32768)]
    # The frame takes its input's name against the current folder: the devices are named so.
    env = tape_installation(work, {os.path.join(work, "BsqTape"): records + [None],
                                   os.path.join(work, "CutTape"): records[:len(records) // 2]})
    args = ["-d", 3] + SIZES
    status, out, err = run("imp_bsq", args + ["BsqTape", "tape.kss"], work, env=env)
    check(status == 0 and read(os.path.join(work, "tape")) == read(os.path.join(work, "bil.raw")),
          "imp_bsq reads a tape image: %s %s" % (out, err))
    status, out, err = run("imp_bsq", args + ["CutTape", "cut.kss"], work, stdin="y\n",
                           env=env)
    check(status == 1 and "make the mag-tape unit\non-line with the next volume" in out + err and
          no_outputs(work, "cut"), "a tape that breaks off: %d %s %s" % (status, out, err))


def main():
    landsat = sample("L7_ETMs.tif")
    work = workdir()
    raw_imports(work, landsat)
    text_imports(work, landsat)
    malformed(work)
    tape(work)
    usage_exits(work)
    kill_during_line_loop(work)
    finish()


main()
