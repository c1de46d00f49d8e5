#!/usr/bin/env python3
"""The gridding wizard through the main program's probe, offscreen, in a test installation whose
only point extractor is the test extractor (xyz_text): pages and project, the output bands
page's toolbar and dialogs, the grid type page's parameters, the output page, the extents and
coordinate space dialogs against cs2cs, and the gridding run with the installed ksm_grid and with
test programs in a test KSMBIN."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BIN = os.environ["KESTRUM_BIN"]
PROBE = os.path.join(os.environ["KESTRUM_TEST_BIN"], "g_kestrum_probe")
HERE = os.path.dirname(os.path.abspath(__file__))
failures = []


def check(ok, what, out=""):
    if not ok:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)
        if out:
            print(out[-3000:], file=sys.stderr)


def make_installation(work):
    """A tree of links to the built installation with xyz_text as its only extractor."""
    real = os.environ["KESTRUM"]
    inst = os.path.join(work, "kestrum")
    linux = os.path.join(inst, "bin", "linux")
    os.makedirs(os.path.join(linux, "point_extractors"))
    for n in os.listdir(real):
        if n != "bin":
            os.symlink(os.path.join(real, n), os.path.join(inst, n))
    for n in os.listdir(os.path.join(real, "bin")):
        if n != "linux":
            os.symlink(os.path.join(real, "bin", n), os.path.join(inst, "bin", n))
    for n in os.listdir(os.path.join(real, "bin", "linux")):
        if n != "point_extractors":
            os.symlink(os.path.join(real, "bin", "linux", n), os.path.join(linux, n))
    shutil.copy(os.path.join(real, "bin", "linux", "point_extractors", "xyz_text.so"),
                os.path.join(linux, "point_extractors"))
    return inst


def probe(work, inst, steps, path=None, pref=None):
    env = dict(os.environ)
    env["KESTRUM"] = inst
    env["QT_QPA_PLATFORM"] = "offscreen"
    env["KSM_REGISTRY_DIR"] = os.path.join(work, "registry")
    xdg = os.path.join(work, "xdg")
    os.makedirs(xdg, mode=0o700, exist_ok=True)
    env["XDG_RUNTIME_DIR"] = xdg
    if path:
        env["PATH"] = path + ":" + env["PATH"]
    head = [f'pref-set "grid_project_filename" {pref}'] if pref else []
    # Run in the work folder, as the person's working folder.
    r = subprocess.run([PROBE], input="\n".join(head + steps + ["exit"]) + "\n",
                       capture_output=True, text=True, env=env, timeout=240, cwd=work)
    return r.stdout


def states(out):
    """The grid-state blocks, each a dict of lists."""
    blocks, cur = [], None
    for line in out.splitlines():
        if line == "step: grid-state":
            cur = {}
            blocks.append(cur)
            continue
        if line.startswith("step: "):
            cur = None
            continue
        if cur is not None and ": " in line:
            k, v = line.split(": ", 1)
            cur.setdefault(k, []).append(v)
    return blocks


def texts(out):
    return dict(re.findall(r"^text: (\S+) = (.*)$", out, re.M))


def points(path, n, seed, x0, y0, w, h):
    with open(path, "w") as f:
        subprocess.run([sys.executable, os.path.join(HERE, "grid_points.py"), str(n), str(seed),
                        str(x0), str(y0), str(w), str(h)], stdout=f, check=True)


def kgp(path, output, bands, cell=50, celltype="IEEE8ByteReal"):
    """bands: (description, interpolation, [(file, labels)])."""
    text = "ProjectInfo Begin\n\tGridInfo Begin\n"
    if output:
        text += f'\t\tOutput = "{output}"\n'
    text += f"\t\tCellInfo Begin\n\t\t\tXdimension = {cell}\n\t\t\tYdimension = {cell}\n"
    text += f"\t\tCellInfo End\n\t\tCellType = {celltype}\n"
    for desc, interp, sources in bands:
        text += f'\t\tLayerInfo Begin\n\t\t\tBand = "{desc}"\n\t\t\tInterpolation = {interp}\n'
        for f, labels in sources:
            text += "\t\t\tDataSourceSpecification = {\n" + f'\t\t\t\t"file={f}"\n'
            for l in labels:
                text += f'\t\t\t\t"{l}"\n'
            text += "\t\t\t}\n"
        text += "\t\tLayerInfo End\n"
    text += "\tGridInfo End\nProjectInfo End\n"
    open(path, "w").write(text)


UTM55 = ["datum=WGS84", "projection=NUTM55", "cstype=EN"]


def cs2cs(args, xy):
    r = subprocess.run(["cs2cs", "-f", "%.10f"] + args, input=f"{xy[0]} {xy[1]}\n",
                       capture_output=True, text=True, check=True)
    return tuple(float(v) for v in r.stdout.split()[:2])


def dms(text):
    """"54:9:59.5N" -> signed degrees."""
    sign = -1 if text[-1] in "SW" else 1
    d, m, s = (float(v) for v in text[:-1].split(":"))
    return sign * (d + m / 60 + s / 3600)


def pages_and_project(work, inst):
    a, b = os.path.join(work, "a.xyz"), os.path.join(work, "b.xyz")
    saved = os.path.join(work, "saved.kgp")
    out = probe(work, inst, [
        "cb grid_wizard_cb", "grid-state", "grid-button next", "grid-button next", "grid-state",
        "press grid_add_datasource", f"chooser-ok {a}", "idle",
        "press grid_add_datasource", f"chooser-ok {b}", "idle",
        "grid-button next", "grid-state", "press grid_mosaic", "grid-state",
        "press grid_custom", "press grid_thematic", "answer no", "grid-state",
        "grid-button save", f"chooser-ok {saved}", "grid-state", "grid-button cancel",
        "grid-state"])
    s = states(out)
    check(s[0]["title"] == ["Gridding Wizard - Step 1 of 5"] and s[0]["page"] == ["1) Introduction"]
          and s[0]["back"] == ["disabled"] and s[0]["save"] == ["hidden"], "first page", out)
    check("notice: Please specify a datasource" in out and
          s[1]["title"] == ["Gridding Wizard - Step 2 of 5"], "no source stays on page 2", out)
    check(s[2]["source"] == [f"{a}|XYZ Text", f"{b}|XYZ Text"], "two sources", out)
    check(s[2]["band"] == [f"Gridded Data: 1|1|{a}", f"Gridded Data: 2|1|{b}"], "thematic", out)
    check(s[3]["band"] == [f"Gridded Data:|1|{a};{b}"], "mosaic", out)
    check("notice: Output bands will be rebuilt with default values.\\nDo you wish to continue ?"
          in out and s[4]["band"] == s[3]["band"], "No keeps the custom bands", out)
    check(s[5]["project-file"] == [saved] and s[5]["modified"] == ["0"], "saved", out)
    check(s[6]["wizard"] == ["closed"], "cancel closes an unmodified wizard", out)
    again = probe(work, inst, ["cb grid_wizard_cb", "press existing_grid_project_file",
                               "grid-tab 3", "grid-state"])
    t = states(again)
    check(t[0]["band"] == s[5]["band"] and t[0]["source"] == s[5]["source"] and
          t[0]["cell"] == s[5]["cell"] and t[0]["page"] == ["3) Output Bands"],
          "the saved project loads again alike", again)
    # A project whose first band's sources cannot be read.
    broken = os.path.join(work, "broken.kgp")
    kgp(broken, os.path.join(work, "o.kss"), [
        ("First", "Triangle", [(os.path.join(work, "missing1.xyz"), []),
                               (os.path.join(work, "missing2.xyz"), [])]),
        ("Second", "Triangle", [(a, [])])])
    out = probe(work, inst, ["cb grid_wizard_cb", "press existing_grid_project_file",
                             "grid-button next", "grid-state"], pref=broken)
    s = states(out)
    warned = [l for l in out.splitlines() if l.startswith("notice: ") and "missing1" in l]
    check(warned and "missing2" in warned[-1], "one warning names both failures", out)
    check(s[0]["band"] == [f"Second|1|{a}"] and s[0]["modified"] == ["1"],
          "the unreadable band goes", out)


def custom_bands(work, inst):
    """The output bands page's toolbar, its band description editor and its data-source
    chooser."""
    a, b = os.path.join(work, "a.xyz"), os.path.join(work, "b.xyz")
    p = os.path.join(work, "custom.kgp")
    kgp(p, os.path.join(work, "o.kss"), [("First", "Triangle", [(a, [])]),
                                         ("Second", "Triangle", [(b, [])])])
    out = probe(work, inst, [
        "cb grid_wizard_cb", "press existing_grid_project_file", "grid-tab 3",
        "press grid_toolbar_add_band", "grid-state",
        "press grid_toolbar_edit_band_description",
        "grid-field grid_band_description_text Renamed", "grid-state",
        "press grid_toolbar_add_datasource", "press ok", "grid-state"], pref=p)
    s = states(out)
    check(s[0]["band"] == [f"First|1|{a}", f"Gridded Data:|1|{a}", f"Second|1|{b}"] and
          s[0]["modified"] == ["1"], "a band added after the selected one", out)
    check(s[1]["band"] == [f"First|1|{a}", f"Renamed|1|{a}", f"Second|1|{b}"],
          "the editor renames the selected band", out)
    check(s[2]["band"] == [f"First|1|{a}", f"Renamed|1|{a};{a}", f"Second|1|{b}"],
          "the chooser adds its selected source to the selected band", out)


def grid_type(work, inst):
    a = os.path.join(work, "a.xyz")
    p = os.path.join(work, "minc.kgp")
    kgp(p, os.path.join(work, "o.kss"), [("Heights", "Mincurve", [(a, [])]),
                                         ("Other", "Triangle", [(a, [])])])
    out = probe(work, inst, [
        "cb grid_wizard_cb", "press existing_grid_project_file", "grid-tab 4",
        "press advanced_button", "text grid_minc_params grid_relax_text", "press grid_minc_ok",
        "grid-state", "press advanced_button", "grid-field grid_interior_tension_text 150",
        "grid-field grid_nr_iterations_text 0", "grid-field grid_aspect_ratio_text 0",
        "text grid_minc_params grid_interior_tension_text",
        "text grid_minc_params grid_nr_iterations_text",
        "text grid_minc_params grid_aspect_ratio_text", "press grid_minc_ok", "grid-state",
        "press grid_all_tin_button", "grid-state", "grid-button next", "grid-state",
        "grid-button back", "grid-button next", "grid-state"], pref=p)
    s, t = states(out), texts(out)
    # Page 4 to page 5 builds the band rows again (the old ones destroyed once), and back and
    # forth again; the bands keep what page 4 set.
    check(len(s) == 5 and s[3]["page"] == ["5) Create Grid"] and s[4]["page"] == ["5) Create Grid"]
          and [b.split("|")[1] for b in s[4]["band"]] == ["1", "1"], "4 to 5 and back", out)
    check(t.get("grid_relax_text") == "40.000" and s[0]["modified"] == ["0"],
          "1.4 shows 40.000 and OK leaves the project unmodified", out)
    check(t.get("grid_interior_tension_text") == "100.000" and
          t.get("grid_nr_iterations_text") == "1" and t.get("grid_aspect_ratio_text") == "1.000",
          "out-of-range parameters corrected", out)
    check(s[1]["minc"][0].split() == ["1", "0", "0.10000000000000001", "1.3999999999999999", "1",
                                      "1"] and s[1]["modified"] == ["1"], "OK stores them", out)
    check([b.split("|")[1] for b in s[2]["band"]] == ["1", "1"], "All Triangulation", out)
    # Tensions and relaxation a project file holds far beyond the sliders' range are shown
    # as they are and put the sliders at their ends.
    far = os.path.join(work, "far.kgp")
    kgp(far, os.path.join(work, "o.kss"), [("Heights", "Mincurve", [(a, [])])])
    text = open(far).read().replace(
        "Interpolation = Mincurve\n",
        "Interpolation = Mincurve\n\t\t\tMinCurveParams Begin\n\t\t\t\tInteriorTension = 1e300\n"
        "\t\t\t\tBoundTension = -1e300\n\t\t\t\tOverRelaxation = 1e300\n"
        "\t\t\tMinCurveParams End\n")
    open(far, "w").write(text)
    out = probe(work, inst, ["cb grid_wizard_cb", "press existing_grid_project_file", "grid-tab 4",
                             "press advanced_button", "grid-state"], pref=far)
    check(len(states(out)) == 1 and "runtime error" not in out, "far parameters shown", out)


def output_page(work, inst):
    c = os.path.join(work, "c.kss")  # point text, named as a dataset
    open(c, "w").write("5 5 1\n9995 9995 2\n5000 100 3\n9000 700 4\n")
    raw = os.path.join(work, "raw.kgp")
    kgp(raw, None, [("H", "Triangle", [(c, [])])], celltype="IEEE4ByteReal")
    out = probe(work, inst, [
        "cb grid_wizard_cb", "press existing_grid_project_file", "grid-tab 5", "grid-state", "grid-field grid_cellx 10", "grid-field grid_celly 10",
        "text grid_wizard_dialog grid_size", "text grid_wizard_dialog grid_nr_cells",
        "text grid_wizard_dialog grid_nr_lines", "text grid_wizard_dialog grid_nr_bands",
        "grid-field grid_cellx -5", "text grid_wizard_dialog grid_cellx",
        f"grid-field grid_output_file_text {c}", "grid-state"], pref=raw)
    s, t = states(out), texts(out)
    # Proposed in the working folder, where it outlasts the program's temporary folder.
    name = s[0]["output"][0]
    check(name == os.path.join(work, "gridded_file.kss"), "an output name in the working folder",
          out)
    check(t.get("grid_size") == "3.814697 " and t.get("grid_nr_cells") == "1000" and
          t.get("grid_nr_lines") == "1000" and t.get("grid_nr_bands") == "1", "1000 x 1000", out)
    check(t.get("grid_cellx") == "10.000", "a negative cell size is replaced", out)
    check("FROM and TO datasets have same name - this is not allowed.\\nPlease choose a "
          "different output filename." in out and s[1]["output"] == [name],
          "a source's own file is refused", out)
    # A GEODETIC output space shows nine decimals.
    ll = os.path.join(work, "ll.xyz")
    open(ll, "w").write("147.0 -35.0 1\n147.2 -35.1 2\n147.1 -35.3 3\n")
    p = os.path.join(work, "ll.kgp")
    kgp(p, os.path.join(work, "o.kss"),
        [("H", "Triangle", [(ll, ["datum=WGS84", "projection=GEODETIC", "cstype=LL"])])],
        cell=0.000833333)
    out = probe(work, inst, ["cb grid_wizard_cb", "press existing_grid_project_file",
                             "grid-tab 5", "text grid_wizard_dialog grid_cellx"], pref=p)
    t = texts(out)
    check(t.get("grid_cellx") == "0.000833333", "nine decimals in a GEODETIC space", out)


def extents(work, inst):
    a, b = os.path.join(work, "a.xyz"), os.path.join(work, "b.xyz")
    p = os.path.join(work, "two.kgp")
    kgp(p, os.path.join(work, "o.kss"), [("H", "Triangle", [(a, UTM55), (b, UTM55)])], cell=100)
    out = probe(work, inst, [
        "cb grid_wizard_cb", "press existing_grid_project_file", "grid-tab 5",
        "press grid_edit_extents"] +
        [f"text grid_extents grid_extents_{f}_{c}" for c in ("tl", "br")
         for f in ("east", "north", "lat", "long")] +
        ["grid-state", "grid-field grid_extents_lat_tl 54:10:30.0N",
         "text grid_extents grid_extents_east_tl", "text grid_extents grid_extents_north_tl",
         "grid-menu scatter_color_button 1", "press grid_extents_use_data_outside",
         "grid-field grid_extents_east_br 503000", "press grid_extents_ok", "grid-state",
         "press grid_edit_extents", "grid-menu scatter_color_button 0", "grid-state",
         "press grid_extents_cancel", "grid-state",
         "press grid_set_projection", "grid-field grid_datum_text WGS84",
         "grid-field grid_projection_text NUTM56", "press grid_projection_ok", "grid-state"],
        pref=p)
    s = states(out)
    shown = re.findall(r"^text: (grid_extents_\w+) = (.*)$", out, re.M)
    first = dict(shown[:8])
    xyz = [tuple(map(float, l.split())) for f in (a, b) for l in open(f)]
    tl = (min(p[0] for p in xyz) - 50, max(p[1] for p in xyz) + 50)
    br = (max(p[0] for p in xyz) + 50, min(p[1] for p in xyz) - 50)
    e_tl = (float(first["grid_extents_east_tl"][:-1]), float(first["grid_extents_north_tl"][:-1]))
    e_br = (float(first["grid_extents_east_br"][:-1]), float(first["grid_extents_north_br"][:-1]))
    check(max(abs(e_tl[0] - tl[0]), abs(e_tl[1] - tl[1]), abs(e_br[0] - br[0]),
              abs(e_br[1] - br[1])) < 0.006 and s[0]["extents"] == ["none"],
          "maximum extents are the union widened by half a cell", out)
    utm = ["+proj=utm", "+zone=55", "+datum=WGS84", "+to", "+proj=longlat", "+datum=WGS84"]
    for corner, xy in (("tl", tl), ("br", br)):
        lon, lat = cs2cs(utm, xy)
        ok = abs(dms(first[f"grid_extents_lat_{corner}"]) - lat) * 3600 < 0.01 and \
            abs(dms(first[f"grid_extents_long_{corner}"]) - lon) * 3600 < 0.01
        check(ok, f"latitude and longitude of {corner} equal cs2cs", out)
    lon_tl = dms(first["grid_extents_long_tl"])
    inv = ["+proj=longlat", "+datum=WGS84", "+to", "+proj=utm", "+zone=55", "+datum=WGS84"]
    want = cs2cs(inv, (lon_tl, 54 + 10 / 60 + 30 / 3600))
    typed = dict(shown[8:10])
    got = (float(typed["grid_extents_east_tl"][:-1]), float(typed["grid_extents_north_tl"][:-1]))
    check(abs(got[0] - want[0]) < 0.01 and abs(got[1] - want[1]) < 0.01,
          "a typed latitude rewrites eastings and northings as cs2cs does", out)
    check(s[1]["extents"] != ["none"] and s[1]["extents"] == s[1]["input-extents"],
          "custom extents without outside data: output and input alike", out)
    check(s[2]["extents"] == ["none"] and s[3]["extents"] == s[1]["extents"] and
          s[3]["input-extents"] == s[1]["input-extents"], "Cancel restores the extents", out)
    check(s[4]["cspace"] == ["WGS84|NUTM56|2"], "NUTM56 is an EN space", out)
    old = [float(v) for v in s[3]["extents"][0].split()]
    new = [float(v) for v in s[4]["extents"][0].split()]
    to56 = ["+proj=utm", "+zone=55", "+datum=WGS84", "+to", "+proj=utm", "+zone=56",
            "+datum=WGS84"]
    for k in (0, 2):
        x, y = cs2cs(to56, (old[k], old[k + 1]))
        check(abs(x - new[k]) < 0.01 and abs(y - new[k + 1]) < 0.01,
              f"corner {k // 2} converted as cs2cs does", out)


def fake_program(path, body):
    """A test ksm_grid in Python that speaks the channel: msg(text) sends one message."""
    open(path, "w").write("#!/usr/bin/python3\nimport os, struct, sys, time\n"
                          "def msg(t):\n    b = t.encode() + b'\\0'\n"
                          "    sys.stdout.buffer.write(struct.pack('>I', len(b)) + b)\n"
                          "    sys.stdout.flush()\n" + body)
    os.chmod(path, 0o755)


def run(work, inst):
    a = os.path.join(work, "pts600.xyz")
    points(a, 600, 11, 500000, 6000000, 5000, 4000)
    out_kss = os.path.join(work, "run.kss")
    p = os.path.join(work, "run.kgp")
    kgp(p, out_kss, [("Heights", "Triangle", [(a, UTM55)])])
    ref = os.path.join(work, "ref.kss")
    kgp(os.path.join(work, "ref.kgp"), ref, [("Heights", "Triangle", [(a, UTM55)])])
    subprocess.run([os.path.join(BIN, "ksm_grid"), os.path.join(work, "ref.kgp")], check=True,
                   capture_output=True)
    out = probe(work, inst, ["cb grid_wizard_cb", "press existing_grid_project_file",
                             "grid-tab 5", "grid-button next", "grid-wait 60", "grid-state",
                             "batch-wait", "icons"], pref=p)
    check("notice: Gridding finished successfully" in out, "the run succeeds", out)
    check("icon: information: Gridding finished successfully" in out,
          "the success carries the information icon", out)
    check(open(os.path.join(work, "run"), "rb").read() == open(os.path.join(work, "ref"),
                                                                "rb").read(),
          "the wizard's grid equals the program's", out)
    check(re.search(rf"^batch: DisplayGriddedImage.ksb {re.escape(out_kss)} IMAGE\s*$", out, re.M)
          is not None, "the display script is queued", out)
    # Lines of the points file that hold no point: the program's word of them, with the first,
    # reaches the status window, and the run still succeeds (the installation's own extractor of
    # text points reads the file).
    xyz_inst = make_installation(os.path.join(work, "xyz"))
    extractors = os.path.join(xyz_inst, "bin", "linux", "point_extractors")
    os.remove(os.path.join(extractors, "xyz_text.so"))
    shutil.copy(os.path.join(BIN, "point_extractors", "xyzpoints.so"), extractors)
    rough = os.path.join(work, "rough.xyz")
    with open(rough, "w") as f:
        f.write("x y height\n" + open(a).read() + "500100 6000100 n/a\n")
    rp = os.path.join(work, "rough.kgp")
    kgp(rp, os.path.join(work, "rough.kss"), [("Heights", "Triangle", [(rough, UTM55)])])
    out = probe(work, xyz_inst, ["cb grid_wizard_cb", "press existing_grid_project_file",
                                 "grid-tab 5", "grid-button next", "grid-wait 60", "grid-state"],
                pref=rp)
    check(f'2 lines of {rough} could not be read and were skipped, the first: "x y height"'
          in out and "notice: Gridding finished successfully" in out,
          "the skipped lines are told in the status window", out)
    # A band the real program refuses (two tensions that GMT's surface cannot take): its reason
    # reaches the status window.
    mc = os.path.join(work, "mc.kgp")
    kgp(mc, os.path.join(work, "mc.kss"), [("Heights", "Mincurve", [(a, UTM55)])])
    line = "\t\t\tInterpolation = Mincurve\n"
    text = open(mc).read().replace(
        line, line + "\t\t\tMinCurveParams Begin\n\t\t\t\tInteriorTension = 0.35\n"
        "\t\t\t\tBoundTension = 0.1\n\t\t\tMinCurveParams End\n")
    open(mc, "w").write(text)
    out = probe(work, inst, ["cb grid_wizard_cb", "press existing_grid_project_file",
                             "grid-tab 5", "grid-button next", "grid-wait 60", "grid-state"],
                pref=mc)
    check("Band 1 (Heights): GMT's surface takes an interior and a boundary tension only when "
          "they are equal or one of them is 0" in out and
          "notice: Gridding terminated abnormally" in out and "g_vcomm_forkexecvp" not in out,
          "a refused band fails with its reason", out)
    # Test programs in a test KSMBIN.
    linux = os.path.join(inst, "bin", "linux")
    real_grid = os.path.join(linux, "ksm_grid")
    os.remove(real_grid)
    record = os.path.join(work, "args.txt")
    fake_program(real_grid, f"open({record!r}, 'w').write('\\n'.join(sys.argv[1:]))\n"
                 "open(sys.argv[3] + '.seen', 'w').write(open(sys.argv[3]).read())\n"
                 "msg('COMPLETE: 50')\nmsg('COMPLETE: 99')\n")
    unsaved = os.path.join(work, "unsaved.kss")
    out = probe(work, inst, [
        "cb grid_wizard_cb", "grid-button next", "press grid_add_datasource", f"chooser-ok {a}",
        "idle", "grid-tab 5", f"grid-field grid_output_file_text {unsaved}", "grid-button next",
        "answer no", "grid-wait 30", "grid-state"])
    args = open(record).read().split("\n") if os.path.exists(record) else []
    tmp = os.path.join(work, "xdg", "kestrum")
    check(len(args) == 3 and args[:2] == ["-X", "dummyport"] and
          args[2].startswith(os.path.join(tmp, "temp_grid_project_file")) and
          args[2].endswith(".kgp"), "the unsaved project's copy is the argument", out)
    check(args and os.path.exists(args[2] + ".seen") and not os.path.exists(args[2]),
          "the copy is gone after the run", out)
    check("notice: Gridding terminated abnormally" in out, "99 is abnormal", out)
    # Stop.
    pidfile = os.path.join(work, "child.pid")
    fake_program(real_grid, f"open('{pidfile}', 'w').write(str(os.getpid()))\n"
                 "msg('COMPLETE: 10')\ntime.sleep(60)\n")
    out = probe(work, inst, ["cb grid_wizard_cb", "press existing_grid_project_file",
                             "grid-tab 5", "grid-button next", "answer yes", "wait-file " + pidfile,
                             "grid-wait 2", "press progress_stop", "grid-wait 30", "grid-state"],
                pref=p)
    s = states(out)
    check(s and "Aborting...\\n" in s[-1]["progress"][0] and
          "notice: Gridding stopped by user" in out, "Stop", out)
    pid = int(open(pidfile).read()) if os.path.exists(pidfile) else 0
    check(pid and not os.path.exists(f"/proc/{pid}"), "Stop leaves no child", out)
    # A kill request to the main program during a run stops the child from the watcher thread.
    os.remove(pidfile)
    env = dict(os.environ, KESTRUM=inst, QT_QPA_PLATFORM="offscreen",
               KSM_REGISTRY_DIR=os.path.join(work, "registry"),
               XDG_RUNTIME_DIR=os.path.join(work, "xdg"))
    steps = ["cb grid_wizard_cb", "press existing_grid_project_file", "grid-tab 5",
             "grid-button next", "answer yes", "wait-file " + pidfile, "grid-wait 120", "exit"]
    main_program = subprocess.Popen([PROBE], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True, env=env)
    main_program.stdin.write("\n".join(steps) + "\n")
    main_program.stdin.flush()
    for _ in range(600):
        if os.path.exists(pidfile) and open(pidfile).read():
            break
        time.sleep(0.1)
    time.sleep(1)
    main_program.send_signal(signal.SIGTERM)
    try:
        out, _ = main_program.communicate(timeout=600)
    except subprocess.TimeoutExpired:
        main_program.kill()
        out = main_program.communicate()[0]
    pid = int(open(pidfile).read()) if os.path.exists(pidfile) else 0
    check(main_program.returncode == 0 and pid and not os.path.exists(f"/proc/{pid}"),
          "a kill request stops the gridding child", out)
    # Only on the PATH: nothing starts.
    os.remove(real_grid)
    on_path = os.path.join(work, "path")
    os.makedirs(on_path)
    started = os.path.join(work, "started")
    fake_program(os.path.join(on_path, "ksm_grid"), f"open('{started}', 'w')\n")
    out = probe(work, inst, ["cb grid_wizard_cb", "press existing_grid_project_file",
                             "grid-tab 5", "grid-button next", "answer yes", "grid-wait 5",
                             "grid-state"],
                path=on_path, pref=p)
    s = states(out)
    check("notice: g_vcomm_forkexecvp: " in out and not os.path.exists(started) and
          s[-1]["wizard"] == ["open"] and s[-1]["page"] == ["5) Create Grid"] and
          s[-1]["band"] == ["Heights|1|" + a], "a program only on the PATH is not run", out)


def main():
    work = tempfile.mkdtemp(prefix="gkgrid.", dir=os.environ.get("KSMTMP"))
    try:
        inst = make_installation(work)
        points(os.path.join(work, "a.xyz"), 40, 1, 500000, 6000000, 3000, 2000)
        points(os.path.join(work, "b.xyz"), 40, 2, 501000, 6001000, 3000, 2500)
        for part in (pages_and_project, custom_bands, grid_type, output_page, extents, run):
            part(work, inst)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("ok")


main()
