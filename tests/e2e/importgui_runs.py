"""Through the probe, importgui runs the test import program fake_import from a test
installation's KSMBIN and carries its conversation to the screen and the answers back."""
import os
import signal
import subprocess
import time

from checks import check, finish
from importgui_support import PROBE, FAKE, fake_run, probe, installation, workdir

work = workdir()
IN = os.path.join(work, "IN")
OUT = os.path.join(work, "OUT")
with open(IN, "w") as f:
    f.write("input\n")
NAMES = ["set", "import_path_name_text", IN, "set", "dataset_to_output_text", OUT]


def progress_of(out):
    """The last "progress:" text and gauge the probe printed."""
    texts = [l[len("progress: "):] for l in out if l.startswith("progress: ")]
    gauges = [l for l in out if l.startswith("gauge: ")]
    return (texts[-1] if texts else ""), (gauges[-1] if gauges else "")


def conversation():
    script = [
        "out MESSAGE:Reading the tape\\n",
        "out MESSAGE:second line\\n",
        "out ENDMSG:\\n",
        "out COMPLETE: 45\\r",
        "out \\nSTARTGETYN:Continue the import?\\n",
        "out Of two lines\\nENDGETYN:\\n",
        "read",
        "out \\nGETVAL:Enter the zone\\n",
        "read",
        "out \\nGETLCB:\\n",
        "read",
        "out MESSAGE:Bad input\\n",
        "exit 1",
    ]
    steps = ["toggle", "verbose_toggle", 1, "set", "line_range_text", "1-10",
             "set", "band_range_text", "1,3", "set", "datum_text", "WGS84",
             "set", "projection_text", "NUTM33"] + NAMES + [
        "command", "go_importgui", "wait-question", 60, "progress", "state",
        "answer", "yes", "wait-question", 60, "answer", "33",
        "wait-question", 60, "answer", "0,8,9", "answer", "7,8,9", "wait", 60,
        "progress", "state"]
    out, log = fake_run(work, "conversation", script, ["-g", "-g", "-e", "fake_import"], steps)
    check(log[:1] == ["argv: fake_import -x -v -gg -l 1-10 -b 1,3 -D WGS84 -P NUTM33 %s %s"
                      % (IN, OUT)], "the argument list: %s" % log[:1])
    check(log[1:] == ["answer: YES\\n", "answer: 33\\n", "answer: 7,8,9\\n"],
          "the answers the program read: %s" % log[1:])
    questions = [l for l in out if l.startswith("question: ")]
    check(questions == ["question: Continue the import?\\nOf two lines", "question: Enter the zone",
                        "question: lines, cells and bands"], "one question each: %s" % questions)
    first = out.index("question: Continue the import?\\nOf two lines")
    text, gauge = progress_of(out[: out.index("go: 0") + 1])
    check(text.startswith("Starting Import...\\nReading the tape\\nsecond line\\n"),
          "the message block in the progress text: %s" % text)
    check(gauge == "gauge: 45", "the gauge after COMPLETE: 45: %s" % gauge)
    check(out.index("go: 0") > first and "stop: 1" in out, "running: Go off, Stop on: %s" % out)
    check("notice: The integer must be greater than 0\\n" in out, "0 lines refused: %s" % out)
    check("notice: Bad input\\nImport Halted with ERRORS\\n" in out,
          "exit 1 shows the message and the halt: %s" % out)
    text, _ = progress_of(out)
    check(text.endswith("Bad input\\nImport Halted with ERRORS\\n"), "halt in the progress: %s" % text)
    check(out[-2:] == ["go: 1", "stop: 0"], "idle again: %s" % out[-2:])


def raw_datum_and_statuses():
    # A datum of "raw" in any case passes no -D; a program that ends itself with 15 (as a killed
    # import's trap does) has not succeeded.
    steps = ["set", "datum_text", "raw"] + NAMES + ["command", "go_importgui", "wait", 60,
                                                     "progress", "state"]
    out, log = fake_run(work, "status15", ["out COMPLETE: 10\\r", "exit 15"],
                        ["-e", "fake_import"], steps)
    check(log[:1] == ["argv: fake_import -x %s %s" % (IN, OUT)], "no -D for raw: %s" % log[:1])
    text, _ = progress_of(out)
    check("Import terminated by signal 15\\nImport Halted with ERRORS\\n" in text,
          "status 15 is an error: %s" % text)
    check("notice: Import Halted with ERRORS\\n" in out, "the error notice: %s" % out)
    # Text on standard error left at the end takes the message's place.
    out, _ = fake_run(work, "stderr", ["out MESSAGE:replaced\\n", "err left at the end", "exit 2"],
                      ["-e", "fake_import"], NAMES + ["command", "go_importgui", "wait", 60])
    check("notice: left at the end\\nImport Halted with ERRORS\\n" in out,
          "the error stream's rest replaces the message: %s" % out)
    out, _ = fake_run(work, "success", ["out COMPLETE: 100\\r", "exit 0"],
                      ["-e", "fake_import", "-d", "Import IMAGINE"],
                      NAMES + ["command", "go_importgui", "wait", 60, "title", "buttons"])
    check("notice: Import Finished \\n" in out, "success: %s" % out)
    # A title that already says Import is not doubled; after the job the progress window's Stop
    # is off and its Close on.
    check("title: Import IMAGINE" in out, "title: %s" % out)
    check("progress_stop: disabled" in out and "progress_close: enabled" in out,
          "progress window after the job: %s" % out)


def stop_and_cancel():
    # Stopped once the program runs its script (its kill trap is set before the script).
    steps = NAMES + ["command", "go_importgui", "wait-progress", 20, "working", "state",
                     "command", "progress_stop", "progress", "state"]
    # The group's second process is there before the message that the stop waits for.
    out, log = fake_run(work, "stop", ["group", "out MESSAGE:working\\n", "sleep 60"],
                        ["-e", "fake_import"], steps)
    # That process runs apart from the front end, which never waits for it: its line may come
    # after the probe has ended.
    for _ in range(600):
        if "group: SIGTERM" in log:
            break
        time.sleep(0.1)
        with open(os.path.join(work, "stop.log")) as f:
            log = f.read().splitlines()
    check("group: SIGTERM" in log and "signal: 15" in log,
          "the kill request reached the program's process group: %s" % log)
    text, _ = progress_of(out)
    check(text.endswith("Aborting...\\nImport terminated successfully\\n"), "stopped: %s" % text)
    check(out[-2:] == ["go: 1", "stop: 0"], "the front end stays, idle: %s" % out[-2:])
    # Cancel of a value question stops the import and says so.
    out, log = fake_run(work, "cancel", ["out \\nGETVAL:Zone\\n", "read", "sleep 60"],
                        ["-e", "fake_import"],
                        NAMES + ["command", "go_importgui", "wait-question", 60, "answer",
                                 "cancel", "state"])
    check("notice: The import has been terminated at the users request\\n" in out,
          "cancel told: %s" % out)
    check("signal: 15" in log and out[-2:] == ["go: 1", "stop: 0"], "cancel stops: %s %s"
          % (log, out[-2:]))


def raw_setup():
    steps = NAMES + ["command", "go_importgui",
                     "command", "setup", "set", "number_lines_text", "512",
                     "set", "number_cells_text", "512", "set", "number_bands_text", "3",
                     "choose", "data_type_opmenu", "Unsigned 8-bit Integer",
                     "choose", "byte_order", "intel_order", "set", "header_offset_text", "0",
                     "set", "null_cell_value_text", "NONE", "command", "ok_setup",
                     "command", "go_importgui", "wait", 60]
    out, log = fake_run(work, "raw", ["exit 0"], ["-e", "imp_bil"], steps, installed="imp_bil")
    check(out.count("notice: Required parameters (#lines, #cells, #bands, etc.) have not been "
                    "set. You must enter \"Setup\" to set these values before proceeding.") == 1,
          "Go refused before the set-up: %s" % out)
    check(log[:1] == ["argv: imp_bil -x -d 2 -i 512 -j 512 -k 3 -o 0 %s %s" % (IN, OUT)],
          "the set-up's switches: %s" % log[:1])


def not_installed():
    status, out, err = probe(["-e", "imp_not_there"], NAMES + ["command", "go_importgui", "state"])
    check(any(l.startswith("notice: The import you have selected: imp_not_there, is not "
                           "installed.\\n") for l in out), "not installed: %s" % out)
    # A start that fails returns the dialog to idle.
    check(out[-2:] == ["go: 1", "stop: 0"], "idle after a failed start: %s" % out)
    # Only a bare name of the installation's KSMBIN is run, never a path.
    for path in ("/bin/true", "../linux/fake_import"):
        status, out, err = probe(["-e", path], NAMES + ["command", "go_importgui", "state"],
                                 env=installation(os.path.join(work, "path%d" % len(path)),
                                                  {"fake_import": FAKE}))
        check(any(l.startswith("notice: The import you have selected: %s, is not installed."
                               % path) for l in out) and
              any(l.startswith("notice: forkexec failure") for l in out),
              "%s refused: %s" % (path, out))


def run_with_request(name, script_lines, steps, ready):
    """The probe running fake_import (following script_lines) through the steps, sent a kill
    request once ready(log path, probe's output) has returned the output lines it read: the
    probe's output lines and the program's log."""
    script = os.path.join(work, name + ".script")
    log = os.path.join(work, name + ".log")
    with open(script, "w") as f:
        f.write("\n".join(script_lines) + "\n")
    env = dict(os.environ, FAKE_IMPORT_SCRIPT=script, FAKE_IMPORT_LOG=log,
               **installation(os.path.join(work, name), {"fake_import": FAKE}))
    with open(os.path.join(work, name + ".err"), "w+") as err:
        p = subprocess.Popen([PROBE, "-e", "fake_import", "--"] + NAMES + steps,
                             stdout=subprocess.PIPE, stderr=err, text=True, env=env)
        out = ready(log, p.stdout)
        p.send_signal(signal.SIGTERM)
        rest = p.stdout.read()
        p.wait(timeout=600)
        err.seek(0)
        check(p.returncode == 0, "%s: the front end ends normally after the request: %d\n%s"
              % (name, p.returncode, err.read()))
    return out + rest.splitlines(), open(log).read() if os.path.exists(log) else ""


def kill_request():
    """A kill request to the front end passes on to the running import and is answered in the
    GUI thread; the front end stays open."""
    def started(log, _):
        deadline = time.time() + 30
        while time.time() < deadline and not (os.path.exists(log) and open(log).read()):
            time.sleep(0.1)
        return []

    # The watcher passes the request on to the import before it tells the front end, so the
    # import's own end may be seen first: the wait is for the request's notice.
    out, log = run_with_request(
        "killed", ["out MESSAGE:working\\n", "sleep 60"],
        ["command", "go_importgui", "wait-notice", "30", "A serious programmatic error",
         "progress", "state"], started)
    check("signal: 15" in log, "the request reached the import")
    check("notice: A serious programmatic error has occurred\\n Please exit imports\\n" in out,
          "the request is reported in the dialog: %s" % out)
    check(out[-2:] == ["go: 1", "stop: 0"], "idle again: %s" % out)

    # That order made certain: the import has ended (with 15, as by the passed-on request) and
    # the front end is idle before the request comes.
    def idle(_, stdout):
        lines = []
        for line in stdout:
            lines.append(line.rstrip("\n"))
            if line.startswith("go: "):
                break
        return lines

    out, _ = run_with_request(
        "killed_after_the_end", ["out MESSAGE:working\\n", "exit 15"],
        ["command", "go_importgui", "wait", "30", "state", "wait-notice", "30",
         "A serious programmatic error", "progress", "state"], idle)
    check("go: 1" in out and "notice: working\\nImport Halted with ERRORS\\n" in out,
          "the import ended before the request: %s" % out)
    check("notice: A serious programmatic error has occurred\\n Please exit imports\\n" in out,
          "a request after the import's end is reported: %s" % out)
    check(out[-2:] == ["go: 1", "stop: 0"], "idle after the late request: %s" % out)


conversation()
kill_request()
raw_datum_and_statuses()
stop_and_cancel()
raw_setup()
not_installed()
finish()
