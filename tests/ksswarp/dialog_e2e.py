"""ksswarp's dialog mode, driven offscreen by tests/ksswarp/ksswarp_probe and judged against the
installed ksswarp: a rotation run from the dialog equals the console run of the words it wrote,
the map-to-map words with the optimize toggle off and on, the setup rows of each type (pictures
kept for review), the defaults an input and a type bring, refusals of unreadable inputs, the
output information, Stop, the overwrite question, quit during a run, and a kill request to the
dialog process."""

import os
import signal
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import warp_data as wd  # noqa: E402
from checks import takes_kill_requests  # noqa: E402

ROWS = [
    (["poly_order_label", "poly_order"], 1),
    (["background_label", "background"], 2),
    (["rotation_label", "rotation_text", "rotation_degrees_label"], 3),
    (["datum_label", "datum_text", "datum"], 4),
    (["projection_label", "projection_text", "projection"], 4),
    (["optimize_label", "optimize"], 4),
    (["error_tol_label", "error_tol_text", "error_tol_percent"], 4),
]
TYPES = {1: "Polynomial (Control Point)", 2: "Triangulation (Control Point)", 3: "Rotation",
         4: "Map to Map Transformation", 5: "Orthorectification"}


def probe_path():
    return os.path.join(os.environ["KESTRUM_TEST_BIN"], "ksswarp_probe")


def probe(steps, words, timeout=120):
    env = dict(os.environ, KSSWARP_FAIL_PAUSE="0", QT_QPA_PLATFORM="offscreen")
    p = subprocess.run([probe_path()] + steps + ["--"] + words, capture_output=True, text=True,
                       env=env, timeout=timeout)
    if p.returncode != 0:
        wd.fail(f"probe {steps} {words}: status {p.returncode}\n{p.stdout}\n{p.stderr}")
    return p.stdout.splitlines(), [l for l in p.stderr.splitlines() if l.startswith("argv[")]


def states(lines):
    """Each "state" step's lines as a dictionary (fields and items by name)."""
    out, cur = [], None
    for line in lines:
        key, _, value = line.partition(": ")
        if key == "warp-type":
            cur = {}
            out.append(cur)
        if cur is None:
            continue
        if key == "field":
            name, _, text = value.partition("=")
            cur["field " + name] = text
        elif key == "item":
            name, _, shown = value.partition(" ")
            cur["item " + name] = shown
        elif key == "entries":
            name, _, entries = value.partition(" ")
            cur["entries " + name] = entries
        elif key in ("warp-type", "sampling", "order", "cell", "null", "rotation", "tolerance",
                     "fast", "background", "space", "from", "to", "corner", "given", "child",
                     "stops", "menus"):
            cur[key] = value
    return out


def scan(work, name, side=80, projection="NUTM55", cell=10.0, dtype=np.uint8):
    data = wd.texture(side, side + 20, 3, dtype=dtype)
    return wd.write_dataset(os.path.join(work, name + ".kss"), data, datum="WGS84",
                            projection=projection, ctype="LL" if projection == "GEODETIC" else "EN",
                            cell=(cell, cell),
                            origin=None if projection == "GEODETIC" else (500000.0, 6000000.0))


def rotation_run_equals_console(work):
    rr = scan(work, "rr")
    out = os.path.join(work, "dialog_out.kss")
    lines, argv = probe(["choose", "main_warp_type", "Rotation", "field", "rotation_text", "30",
                         "press", "go", "wait-child", "60", "exit"], ["-trot", rr, out])
    want = ["argv[1] = -trot", "argv[2] = -r30", "argv[3] = -snearest", "argv[4] = -w10",
            "argv[5] = -h10", "argv[6] = -n0.000000", f"argv[7] = {rr}", f"argv[8] = {out}"]
    if argv != want:
        wd.fail(f"dialog words {argv}")
    logs = [l[5:] for l in lines if l.startswith("log: ")]
    if logs[:2] != ["Rectifying dataset...\\n", "Connection opened...\\n"] or \
            logs[-1] != "Connection closed...\\n" or \
            "notice: Rectification finished successfully" not in lines:
        wd.fail(f"dialog run: {lines}")
    console = os.path.join(work, "console_out.kss")
    wd.run([wd.ksswarp(), "-trot", "-r30", "-snearest", "-w10", "-h10", "-n0.000000", rr,
            console], check=True)
    if open(out[:-4], "rb").read() != open(console[:-4], "rb").read():
        wd.fail("the dialog's output differs from the console run's")
    print(f"rotation from the dialog: {len(argv)} words, output equal to the console run")


def map_words(work):
    src = scan(work, "mm")
    for toggle, tail in (([], ["-e5.0000000"]), (["toggle", "optimize"], ["-z"])):
        out = os.path.join(work, "mm_out%d.kss" % len(toggle))
        lines, argv = probe(["choose", "setup_warp_type", "Map to Map Transformation",
                             "field", "projection_text", "NUTM56", "field", "datum_text",
                             "WGS84"] + toggle + ["press", "go", "wait-child", "60", "exit"],
                            ["-trot", src, out])
        words = [a.split(" = ", 1)[1] for a in argv]
        if words[:4] != ["-tmap", "-pNUTM56 ", "-dWGS84"] + tail:
            wd.fail(f"map to map words {words}")
    print("map to map: -p with one trailing blank, -d, -e with the tolerance text or -z")


def rows_per_type(work, shots):
    src = scan(work, "types")
    steps = []
    for t, name in TYPES.items():
        steps += ["choose", "main_warp_type", name, "state", "grab", "setup_dialog",
                  os.path.join(shots, f"setup_type{t}.png")]
    lines, _ = probe(["press", "setup"] + steps + ["exit"], ["-trot", src,
                                                           os.path.join(work, "t.kss")])
    got = states(lines)
    if len(got) != 5:
        wd.fail(f"{len(got)} states: {lines}")
    for (t, name), s in zip(TYPES.items(), got):
        if s["warp-type"] != str(t) or s["menus"] != f"{name}|{name}":
            wd.fail(f"type {t}: {s['warp-type']} {s['menus']}")
        for items, shown_for in ROWS:
            for i in items:
                want = "shown" if shown_for == t else "hidden"
                if s["item " + i] != want:
                    wd.fail(f"type {t}: {i} is {s['item ' + i]}, not {want}")
        if not os.path.getsize(os.path.join(shots, f"setup_type{t}.png")):
            wd.fail(f"no picture of type {t}")
    print(f"setup rows of the five types as the table says; pictures in {shots}")


def defaults_and_refusals(work):
    rr = scan(work, "defaults")
    geo = scan(work, "geo", projection="GEODETIC", cell=0.0001)
    bad = os.path.join(work, "bad.kss")
    with open(bad, "w") as f:
        f.write("DatasetHeader Begin\n\tNot a header\n")
    lines, _ = probe(["field", "cell_width_text", "3", "choose", "main_warp_type", "Rotation",
                      "state", "field", "input_dataset_text", bad, "state", "exit"],
                     ["-trot", rr, os.path.join(work, "d.kss")])
    first, refused = states(lines)
    if first["field cell_width_text"] != "10" or first["field rotation_text"] != "0.0000" or \
            first["menus"] != "Rotation|Rotation" or first["space"] != "WGS84|NUTM55|2":
        wd.fail(f"defaults: {first}")
    notices = [l for l in lines if l.startswith("notice: Could not load dataset header: \\n")]
    if len(notices) != 1 or refused["from"] != rr or \
            refused["field cell_width_text"] != first["field cell_width_text"]:
        wd.fail(f"unreadable input: {notices} {refused}")
    virtual = os.path.join(os.environ["KESTRUM_TEST_DATA"], "records", "clash_virtual.kss")
    lines, _ = probe(["field", "input_dataset_text", virtual, "state", "exit"],
                     ["-trot", rr, os.path.join(work, "d.kss")])
    kept = states(lines)[0]
    if "notice: Unable to rectify virtual datasets" not in lines or kept["from"] != rr or \
            kept["field cell_width_text"] != first["field cell_width_text"]:
        wd.fail(f"virtual dataset: {lines}")
    lines, _ = probe(["field", "input_dataset_text", geo, "state", "exit"],
                     ["-trot", rr, os.path.join(work, "d.kss")])
    geodetic = states(lines)[0]
    if geodetic["field error_tol_text"] != "0.0000500" or geodetic["from"] != geo:
        wd.fail(f"geodetic input: {geodetic}")
    # The set-up's messages go to the notice over the dialog, not to the console.
    raw = wd.write_dataset(os.path.join(work, "raw.kss"), wd.texture(40, 50, 1))
    lines, _ = probe(["choose", "main_warp_type", "Map to Map Transformation", "exit"],
                     ["-trot", raw, os.path.join(work, "d.kss")])
    text = "Cannot perform Map-to-map transformation on a dataset with RAW datum or projection"
    if not any(l.startswith("notice: " + text + "\\n") for l in lines) or text in lines:
        wd.fail(f"map to map from RAW in the dialog: {lines}")
    print("defaults of the input and type; an unreadable header and a virtual dataset refused; "
          "geodetic tolerance; a refusal of the set-up in the dialog's notice")


def menu_entries(work):
    """The order and resampling entries carry their names; a choice sets the run's value (the
    entry's, not its place) and reaches the command line, and issues nothing else."""
    src = scan(work, "entries")
    out = os.path.join(work, "entries_out.kss")
    lines, argv = probe(["state", "choose", "poly_order", "Cubic", "choose", "resample_type",
                         "Cubic Convolution", "state", "choose", "resample_type", "Bilinear",
                         "choose", "poly_order", "Linear", "choose", "main_warp_type", "Rotation",
                         "state", "press", "go", "wait-child", "60", "exit"], ["-trot", src, out])
    if any(l.startswith("no ") for l in lines):
        wd.fail(f"probe steps missed: {lines}")
    first, cubic, bilinear = states(lines)
    if first["entries poly_order"] != "linear=Linear|quadratic=Quadratic|cubic=Cubic" or \
            first["entries resample_type"] != "resample_neighbour=Nearest Neighbor|" \
            "resample_bilinear=Bilinear|resample_cubic=Cubic Convolution":
        wd.fail(f"menu entries: {first}")
    want = [("0", "1"), ("2", "3"), ("0", "2")]
    got = [(s["order"], s["sampling"]) for s in (first, cubic, bilinear)]
    if got != want:
        wd.fail(f"order and sampling {got}, not {want}")
    if "argv[3] = -sbilinear" not in argv or \
            any(l.startswith(("notice:", "question:")) and "finished successfully" not in l
                for l in lines):
        wd.fail(f"bilinear run: {argv} {lines}")
    print("order and resampling entries tagged; their values reach the run and its words")


def help_topic(work):
    """Help opens the installed user guide at the rectification section, through a test viewer
    that records the address it is given."""
    page = os.path.join(os.environ["KESTRUM"], "online_manuals", "linux", "User_Guide.html")
    if 'id="KSSWARP"' not in open(page).read():
        wd.fail(f"no KSSWARP section in {page}")
    bin_dir = os.path.join(work, "viewer")
    os.makedirs(bin_dir, exist_ok=True)
    opened = os.path.join(work, "opened.txt")
    viewer = os.path.join(bin_dir, "xdg-open")
    with open(viewer, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" >>'{opened}'\n")
    os.chmod(viewer, 0o755)
    src = scan(work, "helped")
    path = os.environ["PATH"]
    os.environ["PATH"] = bin_dir + os.pathsep + path
    try:
        probe(["press", "help", "idle", "300", "exit"],
              ["-trot", src, os.path.join(work, "h.kss")])
    finally:
        os.environ["PATH"] = path
    for _ in range(600):
        if os.path.exists(opened) and open(opened).read().endswith("\n"):
            break
        time.sleep(0.1)
    want = f"file://{page}#KSSWARP"
    got = open(opened).read().splitlines() if os.path.exists(opened) else []
    if got != [want]:
        wd.fail(f"help opened {got}, not {want}")
    print("help opens the installed user guide at #KSSWARP")


def dataset_choosers(work):
    """Input and output datasets chosen through the dataset choosers: the input brings its
    defaults, the output is the run's."""
    rr = scan(work, "picked_from")
    geo = scan(work, "picked_geo", projection="GEODETIC", cell=0.0001)
    out = os.path.join(work, "picked_out.kss")
    lines, _ = probe(["press", "input_dataset", "idle", "200", "chooser-ok", geo,
                      "press", "output_dataset", "idle", "200", "chooser-ok", out, "state",
                      "exit"], ["-trot", rr, os.path.join(work, "p.kss")])
    if any(l.startswith("no ") for l in lines):
        wd.fail(f"probe steps missed: {lines}")
    picked = states(lines)[0]
    if picked["from"] != geo or picked["field input_dataset_text"] != geo or \
            picked["field error_tol_text"] != "0.0000500" or picked["to"] != out or \
            picked["field output_dataset_text"] != out:
        wd.fail(f"datasets through the choosers: {picked}")
    print("input and output chosen through the dataset choosers")


def choosers(work):
    src = scan(work, "choosers")
    lines, _ = probe(["choose", "main_warp_type", "Map to Map Transformation", "press", "setup",
                      "press", "projection", "idle", "300", "list-pick", "RAW", "state",
                      "press", "projection", "idle", "300", "list-pick", "GEODETIC", "state",
                      "press", "datum", "idle", "300", "list-pick", "NAD27", "state", "exit"],
                     ["-trot", src, os.path.join(work, "c.kss")])
    raw, geodetic, datum = states(lines)
    if raw["field projection_text"] != "RAW" or raw["field cell_width_text"] != "10":
        wd.fail(f"projection RAW: {raw}")
    if geodetic["field projection_text"] != "GEODETIC" or \
            geodetic["field cell_width_text"] == "10":
        wd.fail(f"projection GEODETIC: {geodetic}")
    if datum["field datum_text"] != "NAD27" or not datum["space"].startswith("NAD27|GEODETIC|"):
        wd.fail(f"datum: {datum}")
    print("choosers: a projected space keeps the cell size, GEODETIC recomputes it; datum NAD27")


def output_info(work):
    src = scan(work, "float", side=1000, cell=1.0, dtype=np.float32)
    # 1,000 lines of 1,020 cells; 1,200 across at 0.85 m.
    lines, _ = probe(["press", "setup", "field", "cell_width_text", "0.85", "field",
                      "cell_height_text", "1", "press", "output_info", "exit"],
                     ["-trot", src, os.path.join(work, "f.kss")])
    text = [l for l in lines if l.startswith("notice: Output Cells Across:")]
    if not text or "Output Cells Across: 1200\\n" not in text[0] or \
            "Output Lines Down: 1000\\n" not in text[0] or \
            "Output File Size: 4,800,000 bytes" not in text[0]:
        wd.fail(f"output information: {lines}")
    print("output information: 1200 x 1000 Float32 is 4,800,000 bytes")


def stop_and_overwrite(work):
    big = scan(work, "big", side=2500)
    out = os.path.join(work, "stopped.kss")
    before = sorted(os.listdir(work))
    lines, argv = probe(["choose", "main_warp_type", "Rotation", "field", "rotation_text", "17",
                         "press", "setup", "choose", "resample_type", "Cubic Convolution",
                         "press", "go", "idle", "1500", "press", "progress_stop",
                         "wait-child", "30", "state", "exit"], ["-trot", big, out])
    if "log: Aborting...\\n" not in lines or \
            "notice: Rectification stopped by user" not in lines or \
            states(lines)[-1]["child"] != "-1" or sorted(os.listdir(work)) != before:
        wd.fail(f"stop: {lines} {sorted(set(os.listdir(work)) - set(before))}")
    print("Stop: aborted, stopped by user, no child, nothing left")
    small = scan(work, "small")
    existing = os.path.join(work, "existing.kss")
    wd.run([wd.ksswarp(), "-trot", small, existing], check=True)
    question = "question: Output dataset already exists. Do you wish to overwrite?"
    lines, argv = probe(["press", "go", "idle", "200", "answer", "no", "idle", "200",
                         "press", "go", "idle", "200", "answer", "yes", "idle", "500", "wait-child", "60",
                         "idle", "200", "press", "go", "idle", "200", "answer", "no", "exit"],
                        ["-trot", small, existing])
    if lines.count(question) != 3 or len([a for a in argv if a.startswith("argv[1] =")]) != 1 or \
            argv[0] != "argv[1] = -v":
        wd.fail(f"overwrite: {lines} {argv}")
    print("overwrite: No starts nothing, Yes starts with -v, the next run asks again")


def quit_and_kill(work):
    big = scan(work, "quit", side=2500)
    out = os.path.join(work, "quit_out.kss")
    before = sorted(os.listdir(work))
    lines, _ = probe(["choose", "main_warp_type", "Rotation", "field", "rotation_text", "11",
                      "press", "setup", "choose", "resample_type", "Cubic Convolution",
                      "press", "go", "idle", "1000", "exit"], ["-trot", big, out])
    # The child ends apart from the dialog: what it wrote goes once it has.
    for _ in range(600):
        if sorted(os.listdir(work)) == before:
            break
        time.sleep(0.1)
    if sorted(os.listdir(work)) != before:
        wd.fail(f"quit left {sorted(set(os.listdir(work)) - set(before))}")
    # A kill request to the dialog process: status 1, an existing output untouched.
    small = scan(work, "kept")
    kept = os.path.join(work, "kept_out.kss")
    wd.run([wd.ksswarp(), "-trot", small, kept], check=True)
    data = open(kept[:-4], "rb").read()
    env = dict(os.environ, KSSWARP_FAIL_PAUSE="0", QT_QPA_PLATFORM="offscreen")
    p = subprocess.Popen([wd.ksswarp(), "-x", "-trot", small, kept], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if not takes_kill_requests(p.pid):
        wd.fail("the dialog never took kill requests")
    p.send_signal(signal.SIGTERM)
    rc = p.wait(timeout=60)
    if rc != 1 or open(kept[:-4], "rb").read() != data or not os.path.exists(kept):
        wd.fail(f"kill request to the dialog: status {rc}")
    print("quit during a run ends the child; a kill request ends the dialog with 1, output kept")
    # Under an X server: the window and its title, then a kill request.
    script = (f"'{wd.ksswarp()}' -x -trot '{small}' '{kept}' & pid=$!; "
              "for i in $(seq 300); do xwininfo -root -tree | grep -q '\"Rectify Dataset\"' "
              "&& break; sleep 0.2; done; xwininfo -root -tree | grep -c '\"Rectify Dataset\"'; "
              "kill -TERM $pid; wait $pid; echo status $?")
    env = dict(os.environ, KSSWARP_FAIL_PAUSE="0")
    env.pop("QT_QPA_PLATFORM", None)
    own_xvfb = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "own_xvfb.bash")
    p = subprocess.run(["bash", own_xvfb, "-s", "-screen 0 1024x768x24", "bash", "-c", script],
                       capture_output=True, text=True, env=env, timeout=120)
    out = p.stdout.split()
    if len(out) < 3 or out[0] == "0" or out[-2:] != ["status", "1"] or \
            open(kept[:-4], "rb").read() != data:
        wd.fail(f"under Xvfb: {p.stdout!r} {p.stderr[-500:]!r}")
    print("under Xvfb: a window titled \"Rectify Dataset\"; a kill request ends it with 1")


def dms(text):
    """Degrees of a "d:m:s.ssH" text."""
    hemisphere = text[-1]
    d, m, sec = text[:-1].split(":")
    value = int(d) + int(m) / 60 + float(sec) / 3600
    return -value if hemisphere in "SW" else value


def extents(work):
    src = scan(work, "ext")  # 80 lines of 100 cells of 10 m from (500000, 6000000), NUTM55
    out = os.path.join(work, "ext_out.kss")
    lines, argv = probe(["press", "setup", "press", "set_extents", "state",
                         "field", "tl_easting_text", "500100", "state",
                         "press", "go", "wait-child", "60", "idle", "300",
                         "press", "default_extents", "state", "exit"], ["-trot", src, out])
    first, typed, cleared = states_with_extents(lines)
    corners = {"tl": (500000.0, 6000000.0), "br": (500000.0 + 100 * 10, 6000000.0 - 80 * 10)}
    for c, (e, n) in corners.items():
        if first[f"field {c}_easting_text"] != f"{e:.2f}E" or \
                first[f"field {c}_northing_text"] != f"{n:.2f}N":
            wd.fail(f"corner {c}: {first[f'field {c}_easting_text']} "
                    f"{first[f'field {c}_northing_text']}")
        p = subprocess.run(["cs2cs", "-f", "%.10f", "+proj=utm", "+zone=55", "+datum=WGS84",
                            "+to", "+proj=longlat", "+datum=WGS84"], input=f"{e} {n}\n",
                           capture_output=True, text=True, check=True)
        lon, lat = (float(v) for v in p.stdout.split()[:2])
        got_lon, got_lat = dms(first[f"field {c}_long_text"]), dms(first[f"field {c}_lat_text"])
        if abs(got_lon - lon) * 3600 > 0.01 or abs(got_lat - lat) * 3600 > 0.01:
            wd.fail(f"corner {c}: {got_lat} {got_lon}, cs2cs {lat} {lon}")
    if first["default-extents"] != "disabled" or typed["given"] != "1 0 0 0" or \
            typed["default-extents"] != "enabled" or \
            typed["field tl_easting_text"] != "500100.00E":
        wd.fail(f"typed easting: {typed}")
    if "argv[7] = -j500100" not in argv:
        wd.fail(f"run words {argv}")
    if cleared["given"] != "0 0 0 0" or cleared["default-extents"] != "disabled" or \
            cleared["field tl_easting_text"] != "500000.00E":
        wd.fail(f"default: {cleared}")
    # A RAW space: metres with three decimals, no latitude and longitude.
    raw = wd.write_dataset(os.path.join(work, "raw.kss"), wd.texture(40, 50, 2),
                           cell=(2.5, 2.5), origin=(12.5, 7.0))
    lines, _ = probe(["press", "setup", "press", "set_extents", "state", "exit"],
                     ["-trot", raw, os.path.join(work, "raw_out.kss")])
    r = states_with_extents(lines)[0]
    if r["item raw_x_label"] != "shown" or r["item en_east_label"] != "hidden" or \
            r["item ll_lat_label"] != "hidden" or r["field tl_easting_text"] != "12.500":
        wd.fail(f"raw space: {r}")
    # A polynomial of an input without control points.
    lines, _ = probe(["choose", "main_warp_type", "Polynomial (Control Point)", "press", "setup",
                      "press", "set_extents", "field", "tl_easting_text", "7", "state", "exit"],
                     ["-trot", src, os.path.join(work, "p.kss")])
    p = states_with_extents(lines)[0]
    if any(p[f"field {f}"] != "No Control Points" for f in
           ("tl_easting_text", "tl_northing_text", "br_easting_text", "br_northing_text")) or \
            p["given"] != "0 0 0 0" or p["item raw_x_label"] != "shown":
        wd.fail(f"no control points: {p}")
    print("extents: EN corners as python and cs2cs give them, a typed easting passed as -j, "
          "Default, RAW metres, no control points")


def states_with_extents(lines):
    out = states(lines)
    for s, block in zip(out, blocks(lines)):
        for line in block:
            key, _, value = line.partition(": ")
            if key == "default-extents":
                s[key] = value
    return out


def blocks(lines):
    out, cur = [], None
    for line in lines:
        if line.startswith("warp-type: "):
            cur = []
            out.append(cur)
        if cur is not None:
            cur.append(line)
    return out


def main():
    with tempfile.TemporaryDirectory() as work:
        shots = os.path.join(work, "shots")
        os.makedirs(shots)
        rotation_run_equals_console(work)
        map_words(work)
        rows_per_type(work, shots)
        defaults_and_refusals(work)
        extents(work)
        choosers(work)
        menu_entries(work)
        help_topic(work)
        dataset_choosers(work)
        output_info(work)
        stop_and_overwrite(work)
        quit_and_kill(work)
    print("PASS")


main()
