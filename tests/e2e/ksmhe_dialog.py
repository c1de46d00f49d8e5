"""The engine's set-up dialog through tests/ksmhe/ksmhe_probe: the print window starts the
installed engine as its child and shows its reports, the size items follow the width, the page
count asks first, a stop ends the child, and the device set-up edits and saves control files."""
import filecmp
import os
import shutil
import subprocess
import time

import numpy as np

from hardcopy_support import (BIN, CELL, HEIGHT, LEFT, TEST_BIN, TOP, WIDTH, check, finish, read_pnm,
                              workdir, write_algorithm, write_dataset)

PROBE = os.path.join(TEST_BIN, "ksmhe_probe")
KEY = "Software\\Nordvane Imaging\\Kestrum 7.1"
work = workdir()


def preferences(units_type):
    registry = os.path.join(work, "registry", "user")
    os.makedirs(registry, exist_ok=True)
    with open(os.path.join(registry, "registry"), "w") as f:
        f.write("# Kestrum registry; written by the suite, edit with care\n[%s]\n"
                "\"Units Type\"=1:%d\\x00\n\"Default PC Printing Flag\"=1:0\\x00\n"
                % (KEY, units_type))


ENV = dict(os.environ, KSM_REGISTRY_DIR=os.path.join(work, "registry"),
           QT_QPA_PLATFORM="offscreen")


def probe(words, steps, cwd=work, timeout=600):
    r = subprocess.run([PROBE] + list(words) + ["--"] + list(steps), cwd=cwd, env=ENV,
                       capture_output=True, text=True, timeout=timeout)
    check("Sanitizer" not in r.stderr and "runtime error" not in r.stderr,
          "probe %s: sanitizer report:\n%s" % (words, r.stderr[-3000:]))
    return r.stdout.splitlines()


def values(lines, prefix):
    return [l[len(prefix):] for l in lines if l.startswith(prefix)]


def dumped(lines):
    out = {}
    for l in lines:
        if "=" in l and not l.startswith(("arg: ", "notice: ", "progress: ")):
            k, v = l.split("=", 1)
            out[k] = v
    return out


def control(name, dpi, across, down, filter_program="hc_ppm", output="hc_numfile out.ppm"):
    path = os.path.join(work, name + ".hc")
    with open(path, "w") as f:
        f.write("Hardcopyinfo Begin\n\tName\t\t= \"%s\"\n\tDotsPerInchAcross\t= %g\n"
                "\tDotsPerInchDown\t= %g\n\tMaximumDotsAcross\t= %d\n\tMaximumDotsDown\t= %d\n"
                "\tFilterProgram\t= \"%s\"\n\tOutputProgram\t= \"%s\"\n"
                "\tGamma Begin\n\t\tRed\t\t\t= 1\n\t\tGreen\t\t= 1\n\t\tBlue\t\t= 1\n\tGamma End\n"
                "\tBackGroundColour Begin\n\t\tRed\t\t\t= 65535\n\t\tGreen\t\t= 65535\n"
                "\t\tBlue\t\t= 65535\n\tBackGroundColour End\nHardcopyinfo End\n"
                % (name, dpi, dpi, across, down, filter_program, output))
    return path


def page_algorithm(name, page_width, extra=""):
    write_algorithm(work, name, extra)
    path = os.path.join(work, name)
    with open(path) as f:
        text = f.read()
    text = text.replace("\tSuperSampling", "\tPageSize Begin\n\t\tPageConstraint\t= None\n"
                        "\t\tPageWidth\t= %g\n\t\tPageHeight\t= 10\n\tPageSize End\n"
                        "\tSuperSampling" % page_width)
    with open(path, "w") as f:
        f.write(text)
    return path


def print_window():
    alg = page_algorithm("pic.alg", 8)
    hc = control("ppm", 40, 320, 400)
    # The direct print of the same algorithm and control file.
    direct = os.path.join(work, "direct")
    os.makedirs(direct)
    r = subprocess.run([os.path.join(BIN, "ksmhe"), "-a", alg, "-h", hc], cwd=direct, env=ENV,
                       capture_output=True, text=True, timeout=600)
    check(r.returncode == 0, "direct print: %d %s" % (r.returncode, r.stderr))

    out = probe(["-x", "-a", "pic.alg", "-h", hc],
                ["press", "print", "finish", "60", "argv", "progress", "notices", "icons",
                 "enabled", "progress/progress_stop", "enabled", "progress/progress_close",
                 "dump", "main/cancel"])
    args = values(out, "arg: ")
    check(len(args) == 7 and os.path.basename(args[0]) == "ksmhe" and
          args[1:] == ["-X", "dummyport", "-a", alg, "-h", hc], "print arguments: %r" % args)
    check(os.path.exists(os.path.join(work, "out.ppm")) and
          filecmp.cmp(os.path.join(work, "out.ppm"), os.path.join(direct, "out.ppm"), False),
          "the dialog's print differs from the direct print")
    progress = values(out, "progress: ")
    check(progress[-1:] == ["Hardcopy finished."], "progress: %r" % progress)
    check("Hardcopy finished successfully " in values(out, "notice: "), "notices: %r" % out)
    # The finished job: the success carries the information icon, nothing is left to stop, the
    # status window can be closed and the print window's button says Close.
    check("icon: information: Hardcopy finished successfully " in out, "icons: %r" % out)
    check("progress/progress_stop disabled" in out and "progress/progress_close enabled" in out,
          "status window after the job: %r" % out)
    check("main/cancel=Close" in out, "print window after the job: %r" % out)

    # Settings that differ from the control file become switches.
    cases = [
        (["-x", "-a", alg, "-h", hc], ["field", "width", "7.5"], ["-i", "7.5"]),
        (["-x", "-a", alg, "-h", hc], ["choose", "stereo/stereo_type", "2",
                                       "field", "stereo/zscale", "0.25"], ["-Z", "2,0.250000"]),
        (["-x", "-g", "-g", "-a", alg, "-h", hc], [], ["-g", "-g"]),
    ]
    # A stereo pair is two pages: each eye in its own numbered file.
    for words, steps, tail in cases:
        files = ["out_1.ppm", "out_2.ppm"] if "-Z" in tail else ["out.ppm"]
        for f in ["out.ppm"] + files:
            if os.path.exists(os.path.join(work, f)):
                os.remove(os.path.join(work, f))
        out = probe(words, steps + ["press", "print", "finish", "60", "argv"])
        args = values(out, "arg: ")
        check(args[7:] == tail, "%r then print: arguments %r" % (steps or words, args))
        check(all(os.path.exists(os.path.join(work, f)) for f in files),
              "%r then print: not every one of %r: %r" % (steps or words, files, os.listdir(work)))

    # Two pages ask first; No starts nothing.
    out = probe(["-x", "-a", alg, "-h", hc],
                ["field", "width", "10", "dump", "strips_across", "dump", "strips_down",
                 "answer", "no", "press", "print", "idle", "1", "argv", "notices"])
    notices = values(out, "notice: ")
    check(any("a series of 2 pages" in n and "Do you wish to proceed" in n for n in notices),
          "no page-count question: %r" % notices)
    check(values(out, "arg: ") == [], "No started a print: %r" % out)

    # A stop ends the child; so does closing the window while it prints.
    # The output's name is this run's own, so that the look for its program sees no other run's.
    big = "big_%s.ppm" % os.path.basename(work)
    slow = control("slow", 300, 30000, 0, output="hc_numfile " + big)
    out = probe(["-x", "-a", alg, "-h", slow, "-i", "80"],
                ["press", "print", "idle", "2", "press", "progress_stop", "finish", "30", "notices",
                 "progress", "icons"])
    check("Hardcopy aborted by user" in values(out, "notice: "), "stop: %r" % out)
    check("icon: warning: Hardcopy aborted by user" in out, "stop's icon: %r" % out)
    # The stop reached the child's filters too: they are gone within 5 s of the stop's end.
    deadline = time.time() + 5
    while time.time() < deadline and subprocess.run(["pgrep", "-f", "hc_numfile " + big],
                                                    capture_output=True).returncode == 0:
        time.sleep(0.2)
    check(subprocess.run(["pgrep", "-f", "hc_numfile " + big], capture_output=True).returncode != 0,
          "the print child's output program still runs after the stop")
    out = probe(["-x", "-a", alg, "-h", slow, "-i", "80"], ["press", "print", "idle", "2",
                                                             "close", "main"])
    check("ended yes" in out and values(out, "exit ") == ["0"], "closing while printing: %r" % out)
    deadline = time.time() + 10
    while time.time() < deadline and subprocess.run(["pgrep", "-f", slow],
                                                    capture_output=True).returncode == 0:
        time.sleep(0.2)
    check(subprocess.run(["pgrep", "-f", slow], capture_output=True).returncode != 0,
          "the print child still runs after the window closed")


def without_printers():
    # No printer anywhere: the print window falls back to the default control file and prints
    # to it without warning that no printers are defined.
    registry = os.path.join(work, "noprinter", "user")
    os.makedirs(registry, exist_ok=True)
    with open(os.path.join(registry, "registry"), "w") as f:
        f.write("# Kestrum registry; written by the suite, edit with care\n[%s]\n"
                "\"Default PC Printing Flag\"=1:1\x00\n" % KEY)
    env = dict(ENV, KSM_REGISTRY_DIR=os.path.join(work, "noprinter"),
               CUPS_SERVER=os.path.join(work, "no-cups.sock"))
    alg = page_algorithm("noprinter.alg", 8)
    r = subprocess.run([PROBE, "-x", "-a", alg, "--", "idle", "1", "dump", "hardcopy_name",
                        "notices"], cwd=work, env=env, capture_output=True, text=True,
                       timeout=600)
    out = r.stdout.splitlines()
    name = dumped(out).get("hardcopy_name", "")
    check(name.endswith(".hc") and os.path.exists(name), "no control file to print to: %r" % out)
    check(not any("No Printers defined" in n for n in values(out, "notice: ")),
          "printing to a file warned of no printers: %r" % out)


def size_items():
    alg = page_algorithm("size.alg", 8)
    hc = control("size", 300, 2400, 0)
    preferences(1)
    # 320 by 256 cells: H / W = 0.8.
    cases = [
        ([], {"width": "8.00 in", "zoom": "100%", "strips_across": "1.000",
              "strips_down": "1.000"}),
        (["field", "width", "4"], {"width": "4.00 in", "zoom": "50%", "height": "3.20 in"}),
        (["field", "width", "10"], {"strips_across": "1.250", "strips_down": "1.000"}),
        (["field", "width", "12 cm"], {"width": "4.72 in"}),
        (["field", "width", "0"], {"width": "8.00 in"}),
        (["field", "zoom", "25%"], {"width": "2.00 in"}),
    ]
    for steps, want in cases:
        out = dumped(probe(["-x", "-a", alg, "-h", hc],
                           steps + sum([["dump", k] for k in want], [])))
        got = {k: out.get(k) for k in want}
        check(got == want, "%r: %r, wanted %r" % (steps, got, want))
    # Another algorithm: its page width becomes the width.
    narrow = page_algorithm("narrow.alg", 4)
    out = dumped(probe(["-x", "-a", alg, "-h", hc],
                       ["field", "algorithm_name", narrow, "dump", "width", "dump", "zoom"]))
    check((out.get("width"), out.get("zoom")) == ("4.00 in", "100%"), "another algorithm: %r" % out)
    # An algorithm that does not parse: the read error is reported and the partly read algorithm
    # freed, also when one cell one dot reads it again for the cell size.
    broken = os.path.join(work, "broken.alg")
    with open(broken, "w") as f:
        f.write("Algorithm Begin\n\tVersion\t= \"7.1\"\n\tSurface Begin\n\tNotAKeyword\t= 3\n"
                "Algorithm End\n")
    out = probe(["-x", "-a", alg, "-h", hc],
                ["press", "setup", "field", "algorithm_name", broken, "toggle", "ratio", "1",
                 "notices"])
    check("Unknown Algortihm" in values(out, "notice: "), "a broken algorithm: %r" % out)
    preferences(0)
    out = dumped(probe(["-x", "-a", alg, "-h", hc], ["dump", "width"]))
    check(out.get("width") == "203.20 mm", "millimetres: %r" % out)
    preferences(1)
    # Fit to page: 8 by 10 inches.
    page = control("page", 100, 800, 1000)
    out = dumped(probe(["-x", "-a", alg, "-h", page], ["toggle", "page_from", "1", "dump", "width"]))
    check(out.get("width") == "8.00 in", "fit to page, picture 0.8 as high: %r" % out)
    # The stereo limit of one page.
    out = probe(["-x", "-a", alg, "-h", hc, "-Z", "1,0.5"],
                ["field", "width", "12", "answer", "yes", "press", "print", "idle", "1",
                 "dump", "width", "notices"])
    check("Stereo output is limited to one page per image" in values(out, "notice: ") and
          dumped(out).get("width") == "8.00 in", "stereo limit: %r" % out)


def device_setup():
    alg = page_algorithm("setup.alg", 8)
    original = control("edit", 300, 2400, 3000)
    copy = os.path.join(work, "edit_copy.hc")
    shutil.copy(original, copy)
    out = probe(["-S", "set-up", "-a", alg, "-h", copy],
                ["field", "dpi_across", "150", "answer", "yes", "press", "save", "idle", "1"])
    check("ended yes" in out, "save did not end the set-up: %r" % out)
    r = subprocess.run(["diff", original, copy], capture_output=True, text=True)
    changed = [l for l in r.stdout.splitlines() if l.startswith(("<", ">"))]
    check(len(changed) == 2 and all("DotsPerInchAcross" in l for l in changed),
          "save changed more than the resolution: %r" % r.stdout)

    checks = [
        (["field", "dpi_across", "0", "field", "filter_program", ""],
         "Invalid device DPI was specified."),
        (["field", "dots_across", "0", "field", "filter_program", ""],
         "Invalid device page size was specified."),
        (["field", "filter_program", ""],
         "You must specify a filter program (or use 'cat' to do no filtering)"),
        (["field", "output_program", ""], "You must specify a output program (or use 'cat' if the "
         "filter program does the output)"),
    ]
    for steps, notice in checks:
        shutil.copy(original, copy)
        out = probe(["-S", "set-up", "-a", alg, "-h", copy], steps + ["answer", "yes", "press", "save",
                                                             "idle", "1", "notices"])
        check(values(out, "notice: ")[-1:] == [notice], "%r: %r" % (steps, out))
    shutil.copy(original, copy)
    out = probe(["-S", "set-up", "-a", alg, "-h", copy],
                ["field", "filter_program", "NONE", "answer", "yes", "press", "save", "idle", "1"])
    check("ended yes" in out, "NONE as the filter was refused: %r" % out)

    gamma = [
        (["field", "gamma_G", "7"], {"gamma_G": "5.000", "gamma_G_slider": "5000"}),
        (["field", "gamma_G", "-1"], {"gamma_G": "0.000"}),
        (["field", "gamma_G", "word"], {"gamma_G": "1.000"}),
        (["field", "gamma_all", "2"], {n: v for c in "RGB" for n, v in
                                       (("gamma_" + c, "2.000"), ("gamma_%s_slider" % c, "2000"))}),
        (["field", "stereo/zscale", "-1"], {"stereo/zscale": "0.250"}),
        (["field", "stereo/zscale", "3"], {"stereo/zscale": "2.000"}),
    ]
    for steps, want in gamma:
        out = dumped(probe(["-S", "set-up", "-a", alg, "-h", original],
                           steps + sum([["dump", k] for k in want], [])))
        got = {k: out.get(k) for k in want}
        check(got == want, "%r: %r, wanted %r" % (steps, got, want))

    # One cell one dot on a 2000 by 1500 cell algorithm at 300 dpi with a single page.
    big = control("big", 300, 2400, 3000)
    with open(alg) as f:
        text = f.read()
    text = text.replace("Eastings\t= %r" % (LEFT + WIDTH * CELL),
                        "Eastings\t= %r" % (LEFT + 2000 * CELL)).replace(
        "Northings\t= %r" % (TOP - HEIGHT * CELL), "Northings\t= %r" % (TOP - 1500 * CELL))
    one = os.path.join(work, "one.alg")
    with open(one, "w") as f:
        f.write(text)
    out = dumped(probe(["-x", "-a", one, "-h", big],
                       ["press", "setup", "toggle", "ratio", "1", "toggle", "force_single_page",
                        "1", "dump", "dots_across", "dump", "dots_down", "press", "setup/ok",
                        "dump", "width"]))
    check((out.get("dots_across"), out.get("dots_down"), out.get("width")) ==
          ("2000", "1500", "6.67 in"), "one cell one dot: %r" % out)

    # Another control file keeps the null colour of the one before.
    first = control("first", 300, 2400, 3000)
    with open(first) as f:
        text = f.read()
    with open(first, "w") as f:
        f.write(text.replace("Red\t\t\t= 65535\n\t\tGreen\t\t= 65535\n\t\tBlue\t\t= 65535",
                             "Red\t\t\t= 1000\n\t\tGreen\t\t= 2000\n\t\tBlue\t\t= 3000"))
    second = control("second", 100, 800, 1000)
    out = probe(["-x", "-a", alg, "-h", first],
                ["field", "hardcopy_name", second, "dump", "hardcopy_name", "press", "setup",
                 "answer", "yes", "press", "setup/save", "idle", "1"])
    with open(second) as f:
        saved = f.read()
    check("DotsPerInchAcross\t= 100" in saved and "Red\t\t\t= 1000\n\t\tGreen\t\t= 2000" in saved,
          "the second control file lost the null colour: %r\n%s" % (out, saved))


def gamma_table(g):
    return np.minimum(255, np.floor((np.arange(256) / 256.0) ** (1.0 / g) * 255 + 0.5)).astype(int)


def colour_preview():
    """The preview's picture, block by block: python3's colorsys of the 20 by 20 HSV picture at
    gamma 1; at gamma 2 each value the gamma-2 entry of one whose gamma-1 entry is shown at 1."""
    import colorsys
    alg = page_algorithm("lut.alg", 8)
    hc = control("lut", 300, 2400, 3000)
    g1, g2 = os.path.join(work, "g1.ppm"), os.path.join(work, "g2.ppm")
    probe(["-x", "-a", alg, "-h", hc],
          ["press", "setup", "press", "view_lut", "idle", "1.5", "snap", "col/col_display", g1,
           "field", "gamma_all", "2", "idle", "1.5", "snap", "col/col_display", g2])
    with open(g1, "rb") as f:
        one = read_pnm(f.read())
    with open(g2, "rb") as f:
        two = read_pnm(f.read())
    h, w, _ = one.shape
    check(two.shape == one.shape and w >= 20 and h >= 20, "preview sizes %r %r" % (one.shape, two.shape))
    base = np.zeros((20, 20, 3))
    for r in range(20):
        for c in range(20):
            v = (13 if r < 15 else 12) * c
            base[r, c] = [round(x * 255) for x in colorsys.hsv_to_rgb(12 * r / 256, 1.0, v / 255)]

    def blocks(n):
        return np.array(sum([[c] * (n // 20 + (1 if c < n % 20 else 0)) for c in range(20)], []))
    # The picture's rows count from the bottom, as the toolkit's images do.
    expected = base[blocks(h)[::-1]][:, blocks(w)]
    check(np.abs(expected - one).max() <= 4,
          "gamma 1 preview differs from colorsys by %d" % np.abs(expected - one).max())
    t1, t2 = gamma_table(1.0), gamma_table(2.0)
    pairs = set(zip(t1.tolist(), t2.tolist()))
    bad = sum(1 for a, b in zip(one.reshape(-1).tolist(), two.reshape(-1).tolist())
              if (a, b) not in pairs)
    check(bad == 0, "%d values of the gamma 2 preview follow no gamma-2 entry" % bad)


def main():
    rng = np.random.default_rng(42)
    write_dataset(work, rng.integers(20, 220, size=(3, HEIGHT, WIDTH), dtype=np.uint8))
    preferences(1)
    print_window()
    without_printers()
    size_items()
    device_setup()
    colour_preview()
    finish()


main()
