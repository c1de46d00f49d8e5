"""Through the probe, exportgui runs export programs from a test installation's KSMBIN: the real
PNM export, the real translator export (GeoTIFF of every band with the georeference, as GDAL reads
it) and the test program fake_import (installed as exp_fake), and carries their conversation to
the screen and the answers back."""
import os
import shutil
import signal
import subprocess
import time

from checks import check, finish
from importgui_support import FAKE, TEST_BIN, installation, workdir

PROBE = os.path.join(TEST_BIN, "exportgui_probe")
DATA = os.path.join(os.environ["KESTRUM_TEST_DATA"], "ksmde")
work = workdir()


def probe(words, steps, env=None):
    r = subprocess.run([PROBE] + words + ["--"] + steps, capture_output=True, text=True,
                       timeout=600, cwd=work, env=dict(os.environ, **(env or {})))
    check("Sanitizer" not in r.stderr and "runtime error" not in r.stderr,
          "probe %s: sanitizer report:\n%s" % (words, r.stderr))
    check(r.returncode == 0, "probe %s: status %d\n%s" % (words, r.returncode, r.stderr))
    return r.stdout.splitlines(), r.stderr


def args(out):
    return [l[len("arg: "):] if l.startswith("arg: ") else "" for l in out
            if l.startswith("arg:")]


def fake(name, script, words, steps):
    """The probe with exp_fake following the script: its output and the program's log lines."""
    script_path = os.path.join(work, name + ".script")
    log_path = os.path.join(work, name + ".log")
    with open(script_path, "w") as f:
        f.write("\n".join(script) + "\n")
    env = installation(os.path.join(work, name), {"exp_fake": FAKE})
    env.update(FAKE_IMPORT_SCRIPT=script_path, FAKE_IMPORT_LOG=log_path)
    out, err = probe(["-e", "exp_fake"] + words, steps, env)
    log = open(log_path).read().splitlines() if os.path.exists(log_path) else []
    return out, log, err


def real_pnm_export():
    for f in os.listdir(DATA):
        if f.startswith("rgb"):
            src = os.path.join(DATA, f)
            (shutil.copytree if os.path.isdir(src) else shutil.copy)(src, os.path.join(work, f))
    out, _ = probe(["-e", "exp_pnm", "rgb.alg", "out.ppm"],
                   ["press", "go_exportgui", "answer", "200", "answer", "200", "wait", "60",
                    "progress", "notices", "argv"])
    check(args(out) == ["exp_pnm", "-x", "rgb.alg", "out.ppm"], "exp_pnm arguments: %s" % out)
    pam = subprocess.run(["pamfile", os.path.join(work, "out.ppm")], capture_output=True,
                         text=True)
    check("PPM raw, 200 by 200" in pam.stdout, "a 200 x 200 PPM: %s %s" % (pam.stdout, pam.stderr))
    check("progress: Export Finished " in out and "notice: Export Finished \\n" in out,
          "the export ends finished: %s" % out)


def translator_export():
    """exp_translator from the front end: its own switches (the target from the output's
    extension, every band in the dataset's cell type, the georeference), its progress on the
    gauge rather than in the text, and its failure (it ends with status 0 either way) halted."""
    import numpy as np
    from osgeo import gdal
    cells = (np.arange(4 * 20 * 30).reshape(4, 20, 30) * 37 - 20000).astype("<i2")
    cells.transpose(1, 0, 2).tofile(os.path.join(work, "four"))
    with open(os.path.join(work, "four.kss"), "w") as f:
        f.write('DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n'
                '\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n'
                '\t\tDatum\t= "WGS84"\n\t\tProjection\t= "SUTM25"\n\t\tCoordinateType\t= EN\n'
                '\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Signed16BitInteger\n'
                '\t\tCellInfo Begin\n\t\t\tXdimension\t= 30\n\t\t\tYdimension\t= 25\n'
                '\t\tCellInfo End\n\t\tNrOfLines\t= 20\n\t\tNrOfCellsPerLine\t= 30\n'
                '\t\tRegistrationCoord Begin\n\t\t\tEastings\t= 290000\n'
                '\t\t\tNorthings\t= 9120000\n\t\tRegistrationCoord End\n\t\tNrOfBands\t= 4\n'
                '\tRasterInfo End\nDatasetHeader End\n')
    env = {"XDG_CONFIG_HOME": os.path.join(work, "config")}
    if os.environ.get("KEEP"):
        print(work)
    out, _ = probe(["-H", "LCBDT", "-e", "exp_translator", "four.kss", "four.tif"],
                   ["press", "go_exportgui", "wait", "120", "progress", "notices", "argv"], env)
    check(args(out) == ["exp_translator", "-t", "tif", "-f", "four.kss", "-z", "four.tif", "-o",
                        "M", "-d", "-g", "-l", "INT16"], "exp_translator arguments: %s" % out)
    check("notice: Export Finished \\n" in out and
          not any(l.startswith("progress: PROGRESS STATUS") for l in out),
          "the translator's export ends finished, its progress on the gauge: %s" % out)
    ds = gdal.Open(os.path.join(work, "four.tif"))
    check(ds is not None and ds.RasterCount == 4, "GDAL reads four bands: %s" % ds)
    if ds is not None and ds.RasterCount == 4:
        got = ds.ReadAsArray()
        check((got == cells).all(), "the GeoTIFF holds the dataset's cells: %s %s %s"
              % (gdal.GetDataTypeName(ds.GetRasterBand(1).DataType), got[:, 0, :4], cells[:, 0, :4]))
        check(ds.GetGeoTransform() == (290000, 30, 0, 9120000, 0, -25),
              "the georeference: %s" % (ds.GetGeoTransform(),))
        check("UTM zone 25S" in ds.GetProjection(), "the projection: %s" % ds.GetProjection())
    # A dataset that is not there: exp_translator says so and ends with status 0; the front end
    # halts the export with its words.
    out, _ = probe(["-e", "exp_translator", "missing.kss", "missing.tif"],
                   ["press", "go_exportgui", "wait", "60", "notices"], env)
    check(any(l.startswith("notice: ERROR :") and "missing.kss is not a valid path" in l and
              l.endswith("Export Halted with ERRORS\\n") for l in out),
          "a failed translation halts: %s" % out)
    # Without an extension the format is unknown: refused before anything starts.
    out, _ = probe(["-e", "exp_translator", "four.kss", "noextension"],
                   ["press", "go_exportgui", "idle", "1", "notices", "argv"], env)
    check(args(out) == [] and "notice: Please end the destination filename with the extension "
          "of its format, for example .tif\\n" in out, "no extension: %s" % out)


def argument_lists():
    with open(os.path.join(work, "exists.out"), "w") as f:
        f.write("x\n")
    names = ["field", "dataset_to_export_text", "in.kss",
             "field", "output_path_name_text", "new.out"]
    # Debug level 2, a blank line range, a cell range.
    out, log, err = fake("debug", ["exit 0"], ["-g", "-g"],
                         names + ["field", "line_range_text", "   ", "field", "cell_range_text",
                                  "1-9", "press", "go_exportgui", "wait", "60", "argv"])
    check(log[:1] == ["argv: exp_fake -x -gg -c 1-9 in.kss new.out"], "debug run: %s" % log)
    check("ksm_forkexecvp( exp_fake -x -gg -c 1-9 in.kss new.out)" in err,
          "the debug line: %s" % err)
    # The overwrite question: no starts nothing, yes adds -w.
    over = ["field", "dataset_to_export_text", "in.kss",
            "field", "output_path_name_text", "exists.out"]
    out, log, _ = fake("overwrite_no", ["exit 0"], [],
                       over + ["press", "go_exportgui", "answer", "no", "idle", "1", "argv",
                               "notices"])
    check(log == [] and args(out) == [], "no to the overwrite question starts nothing: %s %s"
          % (log, out))
    check("notice: Output dataset already exists. Do you wish to overwrite?" in out,
          "the overwrite question: %s" % out)
    out, log, _ = fake("overwrite_yes", ["exit 0"], [],
                       over + ["press", "go_exportgui", "answer", "yes", "wait", "60"])
    check(log[:1] == ["argv: exp_fake -w -x in.kss exists.out"], "yes adds -w: %s" % log)
    # The table of contents without an output name: an empty last argument.
    out, log, _ = fake("toc", ["out MESSAGE:Contents\\n", "exit 0"], [],
                       ["field", "dataset_to_export_text", "in.kss",
                        "toggle", "table_of_contents_toggle", "1",
                        "press", "go_exportgui", "wait", "60", "argv", "notices"])
    check(args(out) == ["exp_fake", "-x", "-t", "in.kss", ""], "toc arguments: %s" % out)
    check("notice: Contents\\nTable of Contents Displayed Successfully\\n" in out,
          "toc notice: %s" % out)


def questions_and_ends():
    names = ["field", "dataset_to_export_text", "in.kss",
             "field", "output_path_name_text", "o.out"]
    out, log, _ = fake("lcb", ["out GETLCB:\\n", "read", "out GETYN:Go on?\\n", "read",
                               "exit 0"], [],
                       names + ["press", "go_exportgui", "answer", "3,4,5", "answer", "no",
                                "wait", "60", "notices"])
    check("answer: 3,4,5\\n" in log and "answer: NO\\n" in log, "the answers: %s" % log)
    # The program is gone when the answer is written: its error, not a crash of the front end.
    out, log, _ = fake("gone", ["out GETVAL:Zone\\n", "exit 0"], [],
                       names + ["press", "go_exportgui", "idle", "1.5", "answer", "5", "wait",
                                "60", "progress", "notices"])
    check("progress: Error detected from export program" in out and
          "notice: Error detected from export program\\n" in out, "a failed write: %s" % out)
    for name, status, text in [("halted", 1, "Export Halted with ERRORS"),
                               ("sigterm", 15, "Export terminated by signal 15"),
                               ("killed", 99, "Export terminated by signal 15")]:
        out, log, _ = fake(name, ["out MESSAGE:Trouble\\n", "exit %d" % status], [],
                           names + ["press", "go_exportgui", "wait", "60", "progress", "notices"])
        check("progress: " + text in out, "%s: %s" % (name, out))
        check("notice: Trouble\\nExport Halted with ERRORS\\n" in out, "%s notice: %s"
              % (name, out))
        check("notice: Export Finished \\n" not in out, "%s is no success" % name)


def hidden_widgets_and_refusals():
    items = ["line_range_text", "line_range_label", "cell_range_text", "band_range_text",
             "tape_size_text", "table_of_contents_toggle"]
    steps = sum((["shown", i] for i in items), [])
    out, _ = probe(["-H", "LT", "-e", "exp_pnm"], steps)
    check(out == ["line_range_text hidden", "line_range_label hidden", "cell_range_text shown",
                  "band_range_text shown", "tape_size_text shown",
                  "table_of_contents_toggle hidden"], "-H LT: %s" % out)
    out, err = probe(["-H", "X", "-e", "exp_pnm"], steps)
    check("exportgui: Ilegal switch 'X' for -H switch" in err, "-H X: %s" % err)
    check(all(l.endswith(" shown") for l in out), "-H X hides nothing: %s" % out)
    out, _ = probe(["-V", "-e", "exp_pnm"], steps)
    check(out[:5] == ["line_range_text hidden", "line_range_label hidden",
                      "cell_range_text hidden", "band_range_text hidden",
                      "tape_size_text shown"], "-V: %s" % out)
    for name in ["../x", "missing", "/bin/true"]:
        out, _ = probe(["-e", name, "in.kss", "o.out"],
                       ["press", "go_exportgui", "idle", "1", "notices", "argv"])
        text = ("notice: The export you have selected: %s, is not installed.\\nRerun the setup "
                "program to install this export.\\n" % name)
        check(any(l.startswith(text) for l in out), "%s: %s" % (name, out))
        check(args(out) == [], "%s starts nothing: %s" % (name, out))


def kill_request(number):
    """SIGTERM, SIGINT or SIGHUP to the front end stops the running export's process group and
    quits at once."""
    script = os.path.join(work, "term%d.script" % number)
    log = os.path.join(work, "term%d.log" % number)
    with open(script, "w") as f:
        f.write("out MESSAGE:working\\n\nsleep 60\n")
    env = dict(os.environ, FAKE_IMPORT_SCRIPT=script, FAKE_IMPORT_LOG=log,
               **installation(os.path.join(work, "term%d" % number), {"exp_fake": FAKE}))
    p = subprocess.Popen([PROBE, "-e", "exp_fake", "--", "field", "dataset_to_export_text",
                          "in.kss", "field", "output_path_name_text", "k.out",
                          "press", "go_exportgui", "idle", "30", "progress"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
                         cwd=work)
    # The export logs its first line once it takes kill requests.
    deadline = time.time() + 60
    while time.time() < deadline and not (os.path.exists(log) and open(log).read()):
        time.sleep(0.1)
    p.send_signal(number)
    sent = time.time()
    out, err = p.communicate(timeout=600)
    check(time.time() - sent < 10, "the front end quits at once: %.1f s" % (time.time() - sent))
    check(p.returncode == 0, "the front end ends normally after signal %d: %d\n%s"
          % (number, p.returncode, err))
    check("signal: 15" in open(log).read(), "the export's group was stopped: %s"
          % open(log).read())


real_pnm_export()
translator_export()
for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
    kill_request(number)
argument_lists()
questions_and_ends()
hidden_widgets_and_refusals()
finish()
