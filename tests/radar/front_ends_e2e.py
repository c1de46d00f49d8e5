"""The radar front ends in the main program, driven through its probe offscreen, over a private
installation whose bin/linux holds the stub child under the radar programs' names: the argument
vectors the children receive, the child protocol and its end reports, Stop on a child that blocks
the kill request, a missing program, the overwrite question, the preferences a run writes, the
real-number field and the dataset check. The last part runs the installed polarimport from its
front end and compares the output with numpy."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import radar_data as rd  # noqa: E402

failures = []
PROGRAMS = ["speckle", "antenna", "slant", "radarsim", "shadow", "texturemeasure", "polarimport"]


def fail(text):
    failures.append(text)
    print("FAIL:", text)


def make_tree(work, stubbed, missing=()):
    tree = os.path.join(work, "tree")
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(os.path.join(tree, "bin", "linux"))
    kestrum = os.environ["KESTRUM"]
    for d in os.listdir(kestrum):
        if d != "bin":
            os.symlink(os.path.join(kestrum, d), os.path.join(tree, d))
    os.symlink(os.path.join(kestrum, "bin", "lib"), os.path.join(tree, "bin", "lib"))
    for f in os.listdir(os.path.join(kestrum, "bin", "linux")):
        if stubbed and f in PROGRAMS:
            continue
        os.symlink(os.path.join(kestrum, "bin", "linux", f), os.path.join(tree, "bin", "linux", f))
    if stubbed:
        stub = os.path.join(os.environ["KESTRUM_TEST_BIN"], "radar_stub_child")
        for p in PROGRAMS:
            if p not in missing:
                os.symlink(stub, os.path.join(tree, "bin", "linux", p))
    return tree


class Probe:
    def __init__(self, work, tree, script=""):
        self.work = work
        self.tree = tree
        self.log = os.path.join(work, "stub.log")
        self.script = os.path.join(work, "stub.script")
        with open(self.script, "w") as f:
            f.write(script)
        if os.path.exists(self.log):
            os.remove(self.log)

    def run(self, steps, timeout=120):
        env = dict(os.environ, KESTRUM=self.tree, RADAR_STUB_LOG=self.log,
                   RADAR_STUB_SCRIPT=self.script, QT_QPA_PLATFORM="offscreen",
                   KSM_REGISTRY_DIR=os.path.join(self.work, "registry"),
                   XDG_RUNTIME_DIR=os.path.join(self.work, "xdg"), KSMDSDIR=self.work)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        p = subprocess.run([os.path.join(os.environ["KESTRUM_TEST_BIN"], "g_kestrum_probe")],
                           input="\n".join(steps + ["exit"]) + "\n", capture_output=True,
                           text=True, env=env, timeout=timeout)
        self.out = p.stdout.splitlines()
        self.err = p.stderr.splitlines()
        # Every item the radar dialogs look up is in their resource.
        for line in self.err:
            if line.startswith("radar: "):
                fail(line)
        return self.out

    def vectors(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as f:
            return [line.split(b"\0") for line in f.read().decode().encode().splitlines()]

    def has(self, text):
        return any(line == text for line in self.out)

    def notices(self):
        return [l[len("notice: "):] for l in self.out if l.startswith("notice: ")]


def completed(probe, out):
    """Whether the run's end notice tells of its success and names the output dataset."""
    return f"Processing completed\\nOutput dataset: {out}" in probe.notices()


def open_steps(cb, program, inp, out, extra=()):
    return [f"cb {cb}", f"front {program}", f"set input_name {inp}", f"set output_name {out}",
            *extra, "press ok", "wait-child", "status"]


def words(v):
    return [w.decode() for w in v]


def fresh_registry(work):
    shutil.rmtree(os.path.join(work, "registry"), ignore_errors=True)


def argument_vectors(work, tree):
    fresh_registry(work)
    inp, out = os.path.join(work, "in.kss"), os.path.join(work, "out.kss")
    cases = [
        ("speckle_noise_reduction_cb", "speckle", [],
         ["speckle", "-X", "dummyport", "-f", "1", "-s", "3", "-p", "1", inp, out]),
        ("speckle_noise_reduction_cb", "speckle", ["pick filter_type 4", "show parameter_label",
                                                   "show kernel_size"],
         ["speckle", "-X", "dummyport", "-f", "4", "-s", "5", "-p", "2", inp, out]),
        ("slant_to_ground_conversion_cb", "slant", [],
         ["slant", "-X", "dummyport", "-z", "1", "-a", "800000", "-n", "1000000", "-c 0", "-h",
          "0", inp, out]),
        ("layover_and_shadow_map_generation_cb", "shadow",
         ["pick active_shadow 8", "pick passive_shadow 3", "pick sensor_orientation 1"],
         None),
        ("sar_image_simulator_cb", "radarsim", [],
         ["radarsim", "-X", "dummyport", "-t", "2", "-a", "270", "-e", "20", "-z", "1", inp, out]),
        ("polarimportimetric_cb", "polarimport", ["pick generate_toggle 2"],
         ["polarimport", "-X", "dummyport", "-g", "3", inp, out]),
        ("anntenna_pattern_correction_cb", "antenna", ["pick range_direction 1"],
         ["antenna", "-X", "dummyport", "-v", inp, out]),
        ("texture_analysis_cb", "texturemeasure", [],
         ["texturemeasure", "-X", "dummyport", "-w", "5", "-v", "2", "-y", "2", "-g", "256", "-m",
          "0", inp, out]),
        ("texture_analysis_cb", "texturemeasure",
         ["pick window_size 7", "pick x_position_vector 5", "pick y_position_vector -6",
          "pick window_size 3", "pick texture_measures 13"],
         ["texturemeasure", "-X", "dummyport", "-w", "3", "-v", "2", "-y", "-2", "-g", "256", "-m",
          "13", inp, out]),
    ]
    # An output whose name begins with "-" reaches the child as "./-x.kss".
    dash = ("anntenna_pattern_correction_cb", "antenna", ["pick range_direction 0"],
            ["antenna", "-X", "dummyport", inp, "./-x.kss"])
    # One main program runs the front ends of the first round, each program once, one after the
    # other; a second one the second run of a program, which opens from what the first left.
    first = [0, 2, 3, 4, 5, 6, 7]
    rounds = [[cases[i] for i in first],
              [c for i, c in enumerate(cases) if i not in first] + [dash]]
    for group in rounds:
        probe = Probe(work, tree, "out Done_Token\n")
        steps = []
        for cb, program, extra, want in group:
            steps += open_steps(cb, program, inp, "-x.kss" if want and want[-1] == "./-x.kss"
                                else out, extra)
        probe.run(steps)
        got = [words(v) for v in probe.vectors()]
        if len(got) != len(group):
            fail(f"{len(got)} children for {len(group)} runs: {got}")
            continue
        for (cb, program, extra, want), vector in zip(group, got):
            if program == "shadow":
                if len(vector) != 24 or vector[-11:] != ["-H", "128", "-h", "4", "-L", "0", "-l",
                                                         "0", "-r", inp, out]:
                    fail(f"shadow vector {vector}")
                continue
            if vector != want:
                fail(f"{program} {extra}: {vector} wanted {want}")
            if "show parameter_label" in extra and not (
                    probe.has("show: parameter_label = Lee Sigma:")
                    and probe.has("show: kernel_size = 5")):
                fail("speckle position 4: " + " | ".join(l for l in probe.out
                                                         if l.startswith("show")))
    print("argument vectors")


def preferences(work, tree):
    reg = os.path.join(work, "registry")
    shutil.rmtree(reg, ignore_errors=True)
    inp = os.path.join(work, "pin.kss")
    probe = Probe(work, tree, "out Done_Token\n")
    # Refused for an empty input: nothing is written, nothing starts.
    probe.run(["cb speckle_noise_reduction_cb", "front speckle", "set output_name /tmp/x.kss",
               "pick filter_type 6", "press ok", "wait-child"])
    if "Input dataset cannot be null" not in probe.notices() or probe.vectors():
        fail(f"empty input: {probe.notices()} {probe.vectors()}")
    probe.run(["cb speckle_noise_reduction_cb", "front speckle", "show output_name",
               "show filter_type"])
    if not probe.has("show: output_name = ") or not probe.has("show: filter_type = 0"):
        fail("a refused run wrote preferences: " + " | ".join(probe.out[-4:]))
    probe.run(open_steps("speckle_noise_reduction_cb", "speckle", inp,
                         os.path.join(work, "pout.kss"), ["pick filter_type 7", "set kernel_size 7"]))
    probe.run(["cb speckle_noise_reduction_cb", "front speckle", "show input_name",
               "show filter_type", "show speckle_parameter", "show parameter_label"])
    for want in [f"show: input_name = {inp}", "show: filter_type = 7",
                 "show: speckle_parameter = 0.01", "show: parameter_label = Weighting Sigma:"]:
        if not probe.has(want):
            fail(f"preferences in a new process: {want} not in {probe.out}")
    print("preferences")


def protocol(work, tree):
    fresh_registry(work)
    inp, out = os.path.join(work, "in.kss"), os.path.join(work, "out2.kss")
    steps = open_steps("speckle_noise_reduction_cb", "speckle", inp, out)
    probe = Probe(work, tree, "out COMPLETE: 40\nout Done_Token\n")
    probe.run(steps + ["icons"])
    if not probe.has(f"icon: information: Processing completed\\nOutput dataset: {out}"):
        fail(f"the success's icon: {[l for l in probe.out if l.startswith('icon')]}")
    if not completed(probe, out) or \
            not probe.has("status: Starting conversion...") or not probe.has("status: Finished."):
        fail(f"completed: {probe.notices()} {[l for l in probe.out if l.startswith('status')]}")
    probe = Probe(work, tree, "out COMPLETE: 100\nout some text\\n\n")
    probe.run(steps + ["icons"])
    if not probe.has("icon: warning: Processing failed"):
        fail(f"the failure's icon: {[l for l in probe.out if l.startswith('icon')]}")
    if "Processing failed" not in probe.notices() or not probe.has("status: some text"):
        fail(f"without the token: {probe.notices()}")
    # Ended, well or not: nothing is left to stop and the status window can be closed.
    if not probe.has("status buttons: stop off, close on"):
        fail(f"status buttons after the end: {[l for l in probe.out if 'buttons' in l]}")
    probe = Probe(work, tree, "sleep 1500\nerr first trouble\\n\nerr second trouble\\n\nexit 1\n")
    probe.run(steps)
    n = probe.notices()
    errs = [x for x in n if "trouble" in x]
    status = [l for l in probe.out if l.startswith("status: ERROR:")]
    if len(errs) != 2 or "second" in errs[0] or "first" not in errs[1] or "second" not in errs[1] \
            or len(status) != 2 or "Processing failed" not in n:
        fail(f"two errors: {n} {status}")
    # Stop on a child that blocks the kill request and hangs.
    probe = Probe(work, tree, "block\nhang\n")
    t0 = time.time()
    probe.run(["cb speckle_noise_reduction_cb", "front speckle", f"set input_name {inp}",
               f"set output_name {out}", "press ok", "idle", "press progress_stop", "wait-child"])
    pids = subprocess.run(["pgrep", "-f", "radar_stub_child"], capture_output=True, text=True)
    alive = [p for p in pids.stdout.split() if p]
    if "Processing aborted by user" not in probe.notices() or time.time() - t0 > 60:
        fail(f"stop: {probe.notices()}")
    for pid in alive:
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if probe.script.encode() in f.read():
                    fail(f"the blocked child {pid} still runs")
        except OSError:
            pass
    # A missing program of the suite.
    missing = make_tree(work, True, missing=("speckle",))
    probe = Probe(work, missing, "")
    probe.run(open_steps("speckle_noise_reduction_cb", "speckle", inp, out))
    if not any(x.startswith("g_vcomm_forkexecvp: exec() failed on speckle") for x in probe.notices()):
        fail(f"missing program: {probe.notices()}")
    # The three programs from outside the suite, absent: one notice says so, nothing starts.
    missing = make_tree(work, True, missing=("antenna", "slant", "shadow"))
    for cb, program in [("anntenna_pattern_correction_cb", "antenna"),
                        ("slant_to_ground_conversion_cb", "slant"),
                        ("layover_and_shadow_map_generation_cb", "shadow")]:
        probe = Probe(work, missing, "")
        probe.run(open_steps(cb, program, inp, out))
        want = (f'g_vcomm_forkexecvp: The program "{program}" is not installed. It is not part of '
                "Kestrum: install it in the installation's bin/linux folder to use this dialog.")
        got = probe.notices()
        if len(got) != 1 or not got[0].startswith(want) or probe.vectors():
            fail(f"{program} absent: {got} {probe.vectors()}")
        if not probe.has("wait-child: ended"):
            fail(f"{program} absent: a child runs: {probe.out[-6:]}")
    # An existing output: No starts nothing, Yes starts the child once.
    open(out, "w").close()
    probe = Probe(work, tree, "out Done_Token\n")
    probe.run(["cb speckle_noise_reduction_cb", "front speckle", f"set input_name {inp}",
               f"set output_name {out}", "press ok", "answer no", "wait-child"])
    if probe.vectors() or not any("aready exists" in l for l in probe.out):
        fail(f"answer no: {probe.vectors()} {probe.out[-6:]}")
    probe.run(["cb speckle_noise_reduction_cb", "front speckle", f"set input_name {inp}",
               f"set output_name {out}", "press ok", "answer yes", "wait-child"])
    if len(probe.vectors()) != 1 or not completed(probe, out):
        fail(f"answer yes: {probe.vectors()} {probe.notices()}")
    print("child protocol")


def services(work, tree):
    fresh_registry(work)
    probe = Probe(work, tree, "")
    r = rd.write_dataset(os.path.join(work, "real.kss"), np.zeros((3, 3), np.float32))
    probe.run(["cb speckle_noise_reduction_cb", "front speckle",
               "set speckle_parameter 3.5", "commit speckle_parameter", "show speckle_parameter",
               "set speckle_parameter 3", "commit speckle_parameter", "show speckle_parameter",
               "set speckle_parameter abc", "commit speckle_parameter", "show speckle_parameter",
               f"check 3 {r}", "check 1 /nope/out.kss", "check 5 x",
               f"check 2 {os.environ['KESTRUM_TEST_DATA']}/vector/corpus.ksv", f"check 2 {r}",
               f"check 1 {os.path.join(work, 'new.kss')}"])
    checks = [l for l in probe.out if l.startswith("check: ")]
    if checks != ["check: 0"] * 4 + ["check: 1", "check: 1"]:
        fail(f"dataset checks: {checks}")
    shows = [l for l in probe.out if l.startswith("show: speckle_parameter")]
    if shows != ["show: speckle_parameter = 1", "show: speckle_parameter = 3",
                 "show: speckle_parameter = 0"]:
        fail(f"real-number field: {shows}")
    n = probe.notices()
    for want in ["The value 3.5 is not between 0 and 3 inclusive",
                 f"Dataset '{r}' is wrong type (IEEE4) should be (UINT8 or UINT16)",
                 "Directory '/nope' does not exist", "g_dataset_notify: invalid G_DATASET type: 5",
                 "Raster Dataset required"]:
        if not any(want in x for x in n):
            fail(f"notice {want!r} not in {n}")
    print("real-number field and dataset checks")


def command_tables(work, tree):
    """Each front end's command table: its items, codes and accelerator letters."""
    fresh_registry(work)
    frame = [("cancel", 0, "c"), ("ok", 1, "d"), ("progress_stop", 2, "s"), ("status", 3, "t"),
             ("help", 4, "h")]
    own = {
        "speckle": [("filter_type", 7, "f")],
        "antenna": [],
        "slant": [("z_cell_size", 7, "a"), ("altitude", 8, "a"), ("correct_to", 9, "a"),
                  ("near_range_distance", 10, "a")],
        "radarsim": [("azimuth_slider", 7, "a"), ("elevation_slider", 8, "e"),
                     ("z_scale_factor_slider", 9, "z")],
        "shadow": [("x_cell_size", 7, "a"), ("y_cell_size", 8, "a"), ("z_cell_size", 9, "a"),
                   ("altitude", 10, "a"), ("near_range_distance", 11, "a")],
        "texturemeasure": [("window_size", 7, "a"), ("x_position_vector", 8, "a"),
                           ("y_position_vector", 9, "a")],
        "polarimport": [("polarisation_toggle", 7, "h"), ("generate_toggle", 8, "h"),
                        ("transmit_elipticity_text", 9, "h"),
                        ("transmit_orientation_text", 10, "h"),
                        ("recieve_elipticity_text", 11, "h"),
                        ("recieve_orientation_text", 12, "h")],
    }
    callbacks = {"speckle": "speckle_noise_reduction_cb",
                 "antenna": "anntenna_pattern_correction_cb",
                 "slant": "slant_to_ground_conversion_cb", "radarsim": "sar_image_simulator_cb",
                 "shadow": "layover_and_shadow_map_generation_cb",
                 "texturemeasure": "texture_analysis_cb", "polarimport": "polarimportimetric_cb"}
    probe = Probe(work, tree, "")
    steps = []
    for program, cb in callbacks.items():
        steps += [f"cb {cb}", f"front {program}", "commands"]
    probe.run(steps)
    tables, current = {}, None
    for line in probe.out:
        if line.startswith("front: "):
            current = line[len("front: "):]
            tables[current] = []
        elif line.startswith("command: ") and current:
            name, code, key = line[len("command: "):].split(" ", 2)
            tables[current].append((name, int(code), key))
    for program in callbacks:
        if tables.get(program) != frame + own[program]:
            fail(f"{program} command table: {tables.get(program)}")
    print("command tables of the seven front ends")


def field_poll(work, tree):
    """Typing into a real-number field checks it once the pointer has left the field, not while
    the pointer stays inside."""
    fresh_registry(work)
    probe = Probe(work, tree, "")
    probe.run(["cb speckle_noise_reduction_cb", "front speckle", "idle",
               "pointer-to speckle_parameter", "type speckle_parameter 3.5", "wait 400",
               "show speckle_parameter", "pointer-to away", "wait 400", "show speckle_parameter"])
    shows = [l for l in probe.out if l.startswith("show: ")]
    away = "step: pointer-to away"
    inside = probe.out.index(away) if away in probe.out else 0
    early = [l for l in probe.out[:inside] if l.startswith("notice: ")]
    if shows != ["show: speckle_parameter = 3.5", "show: speckle_parameter = 1"] or early or \
            "The value 3.5 is not between 0 and 3 inclusive" not in probe.notices():
        fail(f"field poll: {shows}, {probe.notices()}")
    print("real-number field checked when the pointer leaves it")


def polarimport_end_to_end(work):
    fresh_registry(work)
    tree = make_tree(work, False)
    rng = np.random.default_rng(5)
    m = rng.normal(size=(5, 6, 4, 4))
    m = (m + m.transpose(0, 1, 3, 2)).astype(np.float32).astype(float)
    src = rd.write_polarimetric(os.path.join(work, "hv.kss"), m)
    out = os.path.join(work, "hv_power.kss")
    probe = Probe(work, tree, "")
    probe.run(["cb polarimportimetric_cb", "front polarimport", f"set input_name {src}",
               f"set output_name {out}", "pick generate_toggle 0", "pick polarisation_toggle 1",
               "show recieve_orientation_text", "press ok", "wait-child"])
    if not completed(probe, out):
        fail(f"polarimport end to end: {probe.notices()} {probe.out[-8:]}")
        return
    want = np.einsum("i,yxij,j->yx", rd.stokes(90, 0), m, rd.stokes(0, 0))
    got = rd.read_dataset(out, "float32", 1, 5, 6)[0]
    if not np.allclose(got, want, rtol=1e-5, atol=1e-5):
        fail(f"HV power: {got} numpy {want}")
    print("polarimport from its front end")


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(b"\n", 3)
    w, h = map(int, parts[1].split())
    return np.frombuffer(parts[3], np.uint8).reshape(h, w, 3)


def diagram(work, tree):
    fresh_registry(work)
    probe = Probe(work, tree, "")
    a, b = os.path.join(work, "d_default.ppm"), os.path.join(work, "d_zero.ppm")
    probe.run(["cb texture_analysis_cb", "front texturemeasure", f"grab vector_diagram \"{a}\"",
               "pick x_position_vector 0", "pick y_position_vector 0",
               f"grab vector_diagram \"{b}\""])
    if not os.path.exists(a) or not os.path.exists(b):
        fail(f"no diagram: {probe.out}")
        return
    img = read_ppm(a)
    h, w = img.shape[:2]
    ws, vx, vy = 5, 2, 2
    cell = min(w, h) // ws
    half, total = cell // 2, cell * ws
    dark = img.sum(axis=2) < 3 * 128
    # The grid's lines (y up, from the lower-left corner; image rows from the top).
    grid = np.zeros_like(dark)
    for r in range(0, total + 1, cell):
        grid[max(0, h - 2 - r):max(0, h - r + 1), :total + 2] = True
        grid[max(0, h - 1 - total):h, max(0, r - 1):r + 2] = True
    tips = []
    for j in range(0, ws - vy):
        for i in range(0, ws - vx):
            x = (i + vx) * cell + half
            y = total - ((j + vy) * cell + half)
            tips.append((x, h - 1 - y))
    if len(tips) != 9:
        fail(f"tips {tips}")
    for x, row in tips:
        # The head reaches 7 units back from the tip, towards the upper left (vector right, down).
        box = dark[max(0, row - 5):row + 2, max(0, x - 7):x + 2]
        if box.sum() < 8:
            fail(f"no arrow head at ({x}, {row}): {box.sum()} dark pixels")
    zero = read_ppm(b).sum(axis=2) < 3 * 128
    if (zero & ~grid).any() or not zero.any():
        fail(f"the zero vector draws beyond its grid: {np.argwhere(zero & ~grid)[:5]}")
    # Each slider's value shows beside it, from the start and after every change (a smaller
    # window pulls the vector in).
    probe = Probe(work, tree, "")
    probe.run(["cb texture_analysis_cb", "front texturemeasure", "show window_size_value",
               "pick x_position_vector -4", "pick nr_greys 64", "pick window_size 3",
               *[f"show {n}_value" for n in ("window_size", "x_position_vector",
                                              "y_position_vector", "nr_greys")]])
    shown = [l for l in probe.out if l.startswith("show: ")]
    if shown != ["show: window_size_value = 5", "show: window_size_value = 3",
                 "show: x_position_vector_value = -2", "show: y_position_vector_value = 2",
                 "show: nr_greys_value = 64"]:
        fail(f"slider values: {shown}")
    print("texture vector diagram")


def signature_window(work, tree):
    """The signature window's computation: window 3 at cell 0 moves the cell to 1 and averages
    the 3 x 3 matrices; a window that cannot fit shows the reference matrix's signature and says
    so in the title."""
    fresh_registry(work)
    m = np.random.default_rng(9).integers(-64, 64, size=(4, 5, 4, 4)) / 8.0
    m = m + m.transpose(0, 1, 3, 2)
    src = rd.write_polarimetric(os.path.join(work, "sig.kss"), m)

    def words_of(sig):
        lo, hi = sig.min(), sig.max()
        level = np.minimum(np.trunc((sig - lo) / (hi - lo) * 255 + 1e-9), 255).astype(np.uint32)
        return [f"{w:08x}" for w in ((level << 24) | 0x646464)[::-1].ravel()]

    probe = Probe(work, tree, "")
    probe.run(["cb polarisation_signature_cb", f"set input_name {src}", "set window_size_text 3",
               "set cell_text 0", "set line_text 2", "press redraw", "polsig",
               "set window_size_text 5", "press redraw", "polsig",
               "set window_size_text 1", "set cell_text 4", "set line_text 3", "pick signature_type 1",
               "polsig"])
    states = polsig_states(probe.out)
    if len(states) != 3:
        fail(f"signature window: {probe.out[-3:]}")
        return
    if states[0]["cell"] != "1 line 2 window 3 type 0 grid 31 31" or \
            states[0]["title"] != "Polarisation Signature":
        fail(f"window 3 at cell 0: {states[0]['title']}, {states[0]['cell']}")
    co, _ = rd.signatures(m[1:4, 0:3].mean(axis=(0, 1)))
    if states[0]["heights"].split() != words_of(co):
        fail("window 3: the heights are not numpy's")
    ref_co, ref_cross = rd.signatures(rd.REFERENCE)
    if states[1]["title"] != "Polarisation Signature (reference signature)" or \
            states[1]["heights"].split() != words_of(ref_co):
        fail(f"window 5: {states[1]['title']}")
    _, cross = rd.signatures(m[3, 4])
    if states[2]["title"] != "Polarisation Signature" or \
            states[2]["cell"] != "4 line 3 window 1 type 1 grid 31 31" or \
            states[2]["heights"].split() != words_of(cross):
        fail(f"pixel (4, 3) cross-polarised: {states[2]['title']}, {states[2]['cell']}")
    print("signature window")


def polsig_states(out):
    """The probe's "polsig" reports, each a dict of its lines' words after the key."""
    states, cur = [], None
    for line in out:
        if not line.startswith("polsig: "):
            continue
        key, _, rest = line[len("polsig: "):].partition(" ")
        if key == "title":
            cur = {}
            states.append(cur)
        cur[key] = rest
    return states


def levels_of(sig):
    lo, hi = sig.min(), sig.max()
    return np.minimum(np.trunc((sig - lo) / (hi - lo) * 255 + 1e-9), 255).astype(np.uint32)


def signature_arrays(work, tree):
    """Pixels of the four fixtures: the window's co- and cross-polarised arrays against numpy's
    evaluation of the library's formula, the height words with the rows bottom-up, and the
    sphere's levels at ellipticity 0 and +-45."""
    fresh_registry(work)
    fixtures = [("sphere", rd.SPHERE), ("dihedral 0", rd.dihedral(0)),
                ("dihedral 22.5", rd.dihedral(22.5)), ("dipole", rd.DIPOLE)]
    m = np.stack([k for _, k in fixtures]).reshape(1, 4, 4, 4)
    src = rd.write_polarimetric(os.path.join(work, "fixtures.kss"), m)
    steps = ["cb polarisation_signature_cb", f"set input_name {src}", "set line_text 0"]
    for c in range(4):
        steps += [f"set cell_text {c}", "press redraw", "polsig"]
    probe = Probe(work, tree, "")
    states = polsig_states(probe.run(steps))[-4:]
    if len(states) != 4:
        fail(f"signature arrays: {probe.out[-5:]}")
        return
    for (name, k), st in zip(fixtures, states):
        co, cross = rd.signatures(k.astype(np.float32).astype(float))
        for label, want in (("co", co), ("cross", cross)):
            got = np.array(st[label].split(), float).reshape(31, 31)
            scale = max(np.abs(want).max(), 1e-300)
            if np.abs(got - want).max() > 1e-9 * scale:
                fail(f"{name} {label}: off by {np.abs(got - want).max()}")
        words = [int(w, 16) for w in st["heights"].split()]
        want = ((levels_of(co) << 24) | 0x646464)[::-1].ravel()
        if words != list(want):
            fail(f"{name}: height words are not numpy's")
        if name == "sphere":
            lv = np.array(words, np.uint32).reshape(31, 31) >> 24
            if not ((lv[:, 15] >= 254).all() and (lv[:, 0] == 0).all() and
                    (lv[:, 30] == 0).all()):
                fail(f"sphere levels: column 15 {set(lv[:, 15])}, 0 {set(lv[:, 0])}, "
                     f"30 {set(lv[:, 30])}")
    print("signature arrays and height words")


def en_polarimetric(work, name, m):
    """A polarimetric file on a 10 m grid of zone 55 from (500000, 6000000), and an algorithm
    that shows its first band."""
    path = rd.write_polarimetric(os.path.join(work, name + ".kss"), m)
    with open(path) as f:
        text = f.read()
    for a, b in (('\t\tDatum\t= "RAW"\n\t\tProjection\t= "RAW"\n\t\tCoordinateType\t= RAW\n',
                  '\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n\t\tCoordinateType\t= EN\n'),
                 ("Xdimension\t= 1.0", "Xdimension\t= 10"),
                 ("Ydimension\t= 1.0", "Ydimension\t= 10"),
                 ("MetersX\t= 0.0", "Eastings\t= 500000"),
                 ("MetersY\t= 0.0", "Northings\t= 6000000")):
        text = text.replace(a, b)
    with open(path, "w") as f:
        f.write(text)
    lines, cells = m.shape[:2]
    space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
             '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')
    alg = os.path.join(work, name + ".alg")
    with open(alg, "w") as f:
        f.write('Algorithm Begin\n\tVersion\t= "7.1"\n\tName\t= "%s"\n' % name + space +
                '\tTopLeftCorner Begin\n\t\tEastings\t= 500000\n\t\tNorthings\t= 6000000\n'
                '\tTopLeftCorner End\n\tBottomRightCorner Begin\n'
                f'\t\tEastings\t= {500000 + 10 * cells}\n'
                f'\t\tNorthings\t= {6000000 - 10 * lines}\n\tBottomRightCorner End\n'
                '\tOutputWidth\t= 160\n\tSurface Begin\n\t\tName\t= "s"\n'
                '\t\tColorMode\t= PSEUDO\n\t\tStream Begin\n\t\t\tType\t= Pseudo\n'
                f'\t\t\tDataset\t= "{name}.kss"\n\t\t\tStreamInput Begin\n'
                '\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n'
                '\t\t\t\tFormula\t= "I1"\n\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n'
                '\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n'
                '\t\tStream End\n\tSurface End\nAlgorithm End\n')
    return path, alg


def signature_pointer(work, tree):
    """The pointer over cell (5, 2) of an image window of the file fills in cell and line and
    recomputes there; a drag on the plot pauses the tracking, a move of the window resumes it."""
    fresh_registry(work)
    m = np.tile(rd.SPHERE, (6, 8, 1, 1))
    m[2, 5] = rd.dihedral(22.5)
    src, alg = en_polarimetric(work, "tracked", m)
    probe = Probe(work, tree, "")
    probe.run(["window-at 0 0 240 200", f"open {alg}", "idle", "cb polarisation_signature_cb",
               f"set input_name {src}", "press redraw", "pointer-at move 500055 5999975",
               "draw-wait", "show cell_text", "show line_text", "polsig",
               "drag 3D_image_item 0 10 10 12 10", "pointer-at move 500015 5999955",
               "show cell_text", "move-window 40 50 Polarisation Signature",
               "pointer-at move 500015 5999955", "show cell_text", "show line_text"])
    shows = [l for l in probe.out if l.startswith("show: ")]
    if shows[:2] != ["show: cell_text = 5", "show: line_text = 2"]:
        fail(f"pointer over cell (5, 2): {shows}")
    # A drag in the window pauses the tracking; a move of the window resumes it.
    if shows[2:] != ["show: cell_text = 5", "show: cell_text = 1", "show: line_text = 4"] or \
            not probe.has("move-window: moved"):
        fail(f"pause and resume of the tracking: {shows[2:]}")
    st = polsig_states(probe.out)
    co, _ = rd.signatures(rd.dihedral(22.5).astype(np.float32).astype(float))
    if not st or [int(w, 16) >> 24 for w in st[-1]["heights"].split()] != \
            list(levels_of(co)[::-1].ravel()):
        fail("the pointer's cell was not recomputed")
    print("signature window follows the image pointer")


def project(level, model, z_scale, scale, w, h):
    """numpy's projection of every sample (single precision, as the plot computes it): the pixel
    each one's square is drawn at, y up."""
    f = np.float32
    r, c = np.divmod(np.arange(961), 31)
    pts = np.stack([c.astype(f), r.astype(f), (level.ravel() * np.float64(z_scale)).astype(f),
                    np.ones(961, f)])
    p = model.astype(f) @ pts
    s = f(min(w, h)) / f(30)
    sx = p[0] * s * f(scale) + f(w) / f(2)
    sy = p[1] * s * f(scale) + f(h) / f(2)
    return np.trunc(sx + f(0.5)).astype(int), np.trunc(sy + f(0.5)).astype(int)


def dilate(mask):
    out = mask.copy()
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            out |= np.roll(np.roll(mask, dy, 0), dx, 1)
    return out


def signature_plot(work, tree):
    """The plot against numpy: in points mode without box and axes every sample's 2 x 2 grey
    square lies where numpy projects it and no grey lies elsewhere; shaded, the terrain is grey
    40 to 156; a primary drag of 100 pixels to the right turns the base by Ry(50 degrees); the
    z-scale field clamps to 0 .. 2000."""
    fresh_registry(work)
    src = rd.write_polarimetric(os.path.join(work, "plot.kss"), np.tile(rd.SPHERE, (3, 3, 1, 1)))
    points, shaded = os.path.join(work, "points.ppm"), os.path.join(work, "shaded.ppm")
    probe = Probe(work, tree, "")
    probe.run(["cb polarisation_signature_cb", f"set input_name {src}", "set cell_text 1",
               "set line_text 1", "press redraw", "draw-wait", "polsig",
               "press showboundbox_toggle", "pick drawmode_menu 1", f"grab-plot {points}",
               "polsig", "pick drawmode_menu 5", f"grab-plot {shaded}", "polsig",
               "drag 3D_image_item 0 100 150 200 150", "polsig",
               "set zscale_field 2500", "commit zscale_field", "show zscale_field",
               "show zscale_slider", "set zscale_field -5", "commit zscale_field",
               "show zscale_field", "show zscale_slider"])
    st = polsig_states(probe.out)
    if len(st) != 4 or not os.path.exists(points) or not os.path.exists(shaded):
        fail(f"signature plot: {probe.out[-8:]}")
        return
    f = np.float32
    r0 = np.array([[0.939015, 0.340741, -0.04633], [-0.09061, 0.375138, 0.92253],
                   [0.331724, -0.862071, 0.383135]], f)
    t = np.eye(4, dtype=f)
    t[0, 3] = t[1, 3] = -15.5
    base = np.eye(4, dtype=f)
    base[:3, :3] = r0
    base = base @ t
    model = np.array(st[1]["model"].split(), float).reshape(4, 4)
    if np.abs(model - base).max() > 1e-5 or st[1]["modes"].split()[:5] != \
            ["1", "1", "box", "0", "axes"] or abs(float(st[1]["angles"].split()[-1]) -
                                                  0.5 * 31 / 300) > 1e-7:
        fail(f"points view: model {model.ravel()[:4]}, {st[1]['modes']}, {st[1]['angles']}")
    img = read_ppm(points).astype(int)
    h, w = img.shape[:2]
    grey = (img == 100).all(axis=2)
    other = (img.sum(axis=2) > 0) & ~grey
    co, _ = rd.signatures(rd.SPHERE)
    px, py = project(levels_of(co)[::-1], base, f(0.5 * 31 / 300), f(2 / 3), w, h)
    expected = np.zeros_like(grey)
    for x, y in zip(px, py):
        # The square's lower-left corner is one pixel below and left of the projected pixel.
        rows, cols = slice(max(0, h - y - 1), max(0, h - y + 1)), slice(max(0, x - 1), x + 1)
        expected[rows, cols] = True
    missing = expected & ~dilate(grey)
    stray = grey & ~dilate(expected)
    if missing.any() or stray.any() or other.any() or not grey.any():
        fail(f"points: {missing.sum()} squares missing, {stray.sum()} grey pixels elsewhere, "
             f"{other.sum()} pixels of other colours")
    img = read_ppm(shaded).astype(int)
    lit = img.sum(axis=2) > 0
    g = img[lit]
    if lit.sum() < 1000 or not ((g[:, 0] == g[:, 1]) & (g[:, 1] == g[:, 2])).all() or \
            g.min() < 40 or g.max() > 156:
        fail(f"shaded: {lit.sum()} pixels, values {g.min() if len(g) else None} .. "
             f"{g.max() if len(g) else None}")
    old = np.array(st[2]["base"].split(), float).reshape(4, 4)
    new = np.array(st[3]["base"].split(), float).reshape(4, 4)
    b = np.radians(50)
    ry = np.array([[np.cos(b), 0, np.sin(b), 0], [0, 1, 0, 0], [-np.sin(b), 0, np.cos(b), 0],
                   [0, 0, 0, 1]])
    if st[3]["angles"].split()[:3] != ["0", "0", "0"] or np.abs(new - ry @ old).max() > 1e-4:
        fail(f"drag: angles {st[3]['angles']}, base off by {np.abs(new - ry @ old).max()}")
    shows = [l for l in probe.out if l.startswith("show: zscale")]
    if shows != ["show: zscale_field = 2000", "show: zscale_slider = 2000",
                 "show: zscale_field = 0", "show: zscale_slider = 0"]:
        fail(f"z-scale field: {shows}")
    print("signature plot")


def main():
    with tempfile.TemporaryDirectory(dir=os.environ.get("KSMTMP")) as work:
        tree = make_tree(work, True)
        argument_vectors(work, tree)
        preferences(work, tree)
        protocol(work, tree)
        services(work, tree)
        command_tables(work, tree)
        field_poll(work, tree)
        diagram(work, tree)
        signature_window(work, tree)
        signature_arrays(work, tree)
        signature_pointer(work, tree)
        signature_plot(work, tree)
        polarimport_end_to_end(work)
    if failures:
        sys.exit(1)


main()
