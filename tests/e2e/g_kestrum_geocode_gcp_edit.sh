#!/usr/bin/env bash
# The GCP editor of the geocoding wizard, through the main program's probe: eleven noisy control
# points of a 400 x 300 scan against a NUTM55 map, one of them off, with an order 2 warp. The
# predicted cells against gdaltransform with the ten points that are on as its GCPs, the
# residuals and the saved report against python3, the list's cells, a toggle and a typed name;
# the refusals of the GCP edit page and the polynomial order page.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkgeoe.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$KESTRUM_SOURCE_DIR/tests/e2e/geocode_tree.sh"
cd "$work"
export PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/e2e"

/usr/bin/python3 - "$work" <<'PY'
import sys
from geocode_data import warp_dataset
w = sys.argv[1]
space = ("WGS84", "NUTM55", "EN")
warp_dataset(w, "scan", 400, 300, "Polynomial", [], space, order=2)
warp_dataset(w, "five", 400, 300, "Polynomial", [], space, order=2)
warp_dataset(w, "tri", 400, 300, "Triangulated", [], space)
warp_dataset(w, "bad", 400, 300, "Polynomial", [], space, order=5)
cells = [(12, 8), (380, 15), (200, 150), (25, 290), (390, 280), (100, 60), (300, 220),
         (150, 250), (330, 90), (60, 180), (250, 40)]
noise = [(0.4, -0.3), (-0.2, 0.5), (0.1, 0.1), (-0.6, 0.2), (0.3, -0.4), (0.0, 0.6),
         (-0.5, -0.1), (0.2, 0.3), (3.0, -2.0), (-0.1, -0.5), (0.5, 0.0)]
def line(i, on):
    c, l = cells[i]
    e = 321000.0 + 0.98 * c + 0.05 * l + 2e-4 * c * c + noise[i][0]
    n = 5810000.0 - 0.03 * c - 1.01 * l + 1e-4 * c * l + noise[i][1]
    return f'"P{i + 1}" {"Yes" if on else "No"} No {c} {l} {e!r} {n!r} 0\n'
open(f"{w}/eleven.gcp", "w").write("".join(line(i, i != 8) for i in range(11)))
open(f"{w}/seven.gcp", "w").write("".join(line(i, i < 5) for i in range(7)))
open(f"{w}/three.gcp", "w").write("".join(line(i, i < 2) for i in range(3)))
PY

{
    echo "cb geocode_tool_cb"
    echo "press geocode_input_file"
    echo "chooser-ok $work/scan.kss"
    echo "tab 2"
    echo "geo-state"
    echo "gcp-read $work/eleven.gcp"
    echo "tab 4"
    echo "gcp-points"
    echo "gcp-save $work/scan.gcp"
    echo "list-dump gcp_list"
    echo "cell-select gcp_list 1 0"
    echo "cell-type 2nd bridge"
    echo "cell-select gcp_list 9 1"
    echo "list-dump gcp_list"
    echo "gcp-points"
    echo "press geocode_input_file"
    echo "chooser-ok $work/five.kss"
    echo "gcp-read $work/seven.gcp"
    echo "tab 4"
    echo "tab 5"
    echo "geo-state"
    echo "press geocode_input_file"
    echo "chooser-ok $work/tri.kss"
    echo "gcp-read $work/three.gcp"
    echo "tab 4"
    echo "tab 5"
    echo "cell-select gcp_list 3 1"
    echo "tab 5"
    echo "geo-state"
    echo "press geocode_input_file"
    echo "chooser-ok $work/bad.kss"
    echo "tab 2"
    echo "tab 3"
    echo "geo-state"
} | "$probe" >out.txt 2>err.txt || fail "probe: $(err_report err.txt)"

/usr/bin/python3 - "$work" <<'PY'
import math, re, subprocess, sys
w = sys.argv[1]
out = open(f"{w}/out.txt").read()
blocks = out.split("step: ")
def block(n, name):
    found = [b for b in blocks if b.startswith(name)]
    return found[n]
failures = []
def check(ok, what):
    if not ok:
        failures.append(what)

# The order page keeps order 2 of the input.
check("geo-warp: type 1 order 2" in block(0, "geo-state"), "order 2 kept")

points = []
for l in block(0, "gcp-points").splitlines():
    if l.startswith("gcp: "):
        name, on, locked, cell, to, z, pred, rms = l[5:].split("|")
        points.append(dict(name=name, on=on == "1", cell=list(map(float, cell.split())),
                           to=list(map(float, to.split())), pred=list(map(float, pred.split())),
                           rms=float(rms)))
check(len(points) == 11 and sum(p["on"] for p in points) == 10, "eleven points, ten on")
args = ["gdaltransform", "-i", "-order", "2"]
for p in points:
    if p["on"]:
        args += ["-gcp"] + [repr(v) for v in p["cell"] + p["to"]]
stdin = "".join(f"{p['to'][0]!r} {p['to'][1]!r}\n" for p in points)
gdal = subprocess.run(args, input=stdin, capture_output=True, text=True, check=True).stdout.split("\n")
for p, g in zip(points, gdal):
    gx, gy = map(float, g.split()[:2])
    check(abs(p["pred"][0] - gx) < 1e-6 and abs(p["pred"][1] - gy) < 1e-6,
          f"{p['name']} predicted {p['pred']} gdal {gx} {gy}")
    rms = math.hypot(p["pred"][0] - p["cell"][0], p["pred"][1] - p["cell"][1])
    check(abs(p["rms"] - rms) < 1e-9, f"{p['name']} rms {p['rms']} python {rms}")
mean = sum(p["rms"] for p in points if p["on"]) / 10
report = open(f"{w}/scan.gcp").read()
check(f"# Average RMS error : {mean:6.3f}\n" in report, "average in the report")
check(f"#   Total RMS error : {mean * 10:6.3f}\n" in report, "total in the report")
off = points[8]
check('#%12s %9.3f %9.3f %9.3f %9.3f %8.4f %s\n' % ('"P9"', *off["cell"], *off["pred"], off["rms"], "OFF") in report,
      "the OFF line")
check("# Note: Total and average RMS errors do not include OFF points\n" in report, "the note")

rows = [l[5:].split("|") for l in block(0, "list-dump").splitlines() if l.startswith("row: ")]
check(len(rows) == 11, f"eleven rows: {len(rows)}")
check(rows[8][1] == "Off" and rows[0][1] == "On" and rows[0][2] == "Edit", "flags shown")
check(all(r[9] == f"{p['rms']:.2f}" for r, p in zip(rows, points)), "RMS column")
check(rows[0][4] == "12.00" and rows[0][5] == "8.00", "cell columns")
rows = [l[5:].split("|") for l in block(1, "list-dump").splitlines() if l.startswith("row: ")]
check(rows[0][0] == "2nd bridge" and rows[0][3] == "", f"typed name: {rows[0][:4]}")
check(rows[8][1] == "On", "the off point toggled on")
check("gcp-points: 11 on 11" in block(1, "gcp-points"), "eleven on")

quad = ("When using a quadratic warp order, you must define at least six valid ground control "
        "points before continuing.")
three = "You must define at least three valid ground control points before continuing."
notices = re.findall(r"^notice: (.*)$", out, re.M)
check(quad in notices, "quadratic refusal")
check("GCP Edit current" in block(1, "geo-state"), "stays on the GCP edit page")
check(three in notices, "three-point refusal")
check("Rectify current" in block(2, "geo-state"), "three on passes")
bad = "Unkown polynomial order in geocode_update_poly_setup_page."
# On entering, and on moving on (the refused page is then entered again).
check(bad in block(-1, "tab 2") and bad in block(-1, "tab 3"), "order 5 notices")
check("Polynomial Setup current" in block(3, "geo-state"), "order 5 stays on its page")
if failures:
    print("\n".join("FAIL: " + f for f in failures), file=sys.stderr)
    sys.exit(1)
PY
echo ok
