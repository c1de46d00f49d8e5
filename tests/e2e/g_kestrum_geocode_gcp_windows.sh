#!/usr/bin/env bash
# The GCP editor's image windows, through the main program's probe: a 400 x 300 scan and a NUTM55
# map of 10 m cells as the CORRECTED algorithm, eleven control points (one off, one locked). The
# four windows and their geolink modes, the marks at the pixels python3 computes from each
# window's corners, the warp grid, the pointer marker drawn twice, picks in the zoom windows with
# the roaming they cause, the buttons and toggles of the GCP Edit page, and the rectangles saved
# when the wizard closes.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkgeow.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$KESTRUM_SOURCE_DIR/tests/e2e/geocode_tree.sh"
cd "$work"
export PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/e2e"

/usr/bin/python3 - "$work" <<'PY'
import sys
from geocode_data import dataset, warp_dataset
w = sys.argv[1]
warp_dataset(w, "scan", 400, 300, "Polynomial", [], ("WGS84", "NUTM55", "EN"), order=2)
dataset(w, "map", 60, 50, ("WGS84", "NUTM55", "EN"), (320900.0, 5810100.0), (10.0, 10.0), 55)
cells = [(12, 8), (380, 15), (200, 150), (25, 290), (390, 280), (100, 60), (300, 220),
         (150, 250), (330, 90), (60, 180), (250, 40)]
noise = [(0.4, -0.3), (-0.2, 0.5), (0.1, 0.1), (-0.6, 0.2), (0.3, -0.4), (0.0, 0.6),
         (-0.5, -0.1), (0.2, 0.3), (3.0, -2.0), (-0.1, -0.5), (0.5, 0.0)]
def line(i):
    c, l = cells[i]
    e = 321000.0 + 0.98 * c + 0.05 * l + 2e-4 * c * c + noise[i][0]
    n = 5810000.0 - 0.03 * c - 1.01 * l + 1e-4 * c * l + noise[i][1]
    return f'"P{i + 1}" {"No" if i == 8 else "Yes"} {"Yes" if i == 5 else "No"} {c} {l} {e!r} {n!r} 0\n'
open(f"{w}/eleven.gcp", "w").write("".join(line(i) for i in range(11)))
open(f"{w}/three.gcp", "w").write("".join(line(i) for i in range(3)))
cam = f"{w}/scan.kss"
sensor = ("\t\tSensorInfo Begin\n\t\t\tFocalLength\t= 153.0\n"
          "\t\t\tFiducialInfo Begin\n\t\t\t\tFiducialPointTopLeft Begin\n\t\t\t\t\tIsOn\t= Yes\n"
          "\t\t\t\t\tCellX\t= 2.0\n\t\t\t\t\tCellY\t= 3.0\n\t\t\t\t\tOffsetX\t= -106.0\n"
          "\t\t\t\t\tOffsetY\t= 106.0\n\t\t\t\tFiducialPointTopLeft End\n\t\t\tFiducialInfo End\n"
          "\t\tSensorInfo End\n")
text = open(cam).read().replace("\tRasterInfo End", sensor + "\tRasterInfo End")
open(cam, "w").write(text)
open(f"{w}/rest.gcp", "w").write("".join(line(i) for i in range(3, 11)))
PY

titles=("UNCORRECTED GCP ZOOM" "UNCORRECTED GCP" "CORRECTED GCP ZOOM" "CORRECTED GCP")
states() { for t in "${titles[@]}"; do echo "window-state $t"; done; }
{
    echo "cb geocode_tool_cb"
    echo "press geocode_input_file"
    echo "chooser-ok $work/scan.kss"
    echo "tab 2"
    echo "tab 3"
    echo "press geocode_gcp_setup_image"
    echo "press geocode_gcp_setup_alg"
    echo "chooser-ok $work/map.kss"
    echo "gcp-read $work/three.gcp"
    echo "tab 4"
    echo "idle"
    echo "window-dump UNCORRECTED GCP $work/three-grid-off.ppm"
    echo "press show_grid"
    echo "idle"
    echo "window-dump UNCORRECTED GCP $work/three-grid-on.ppm"
    echo "press show_grid"
    echo "gcp-read $work/rest.gcp"
    echo "idle"
    echo "gcp-points"
    states
    echo "marker-toggle"
    for i in 0 1 2 3; do echo "window-dump ${titles[i]} $work/w$i.ppm"; done
    echo "marker-toggle"
    echo "press show_grid"
    echo "idle"
    echo "window-dump UNCORRECTED GCP $work/grid.ppm"
    echo "press show_grid"
    echo "idle"
    echo "window-dump CORRECTED GCP $work/m0.ppm"
    echo "marker-toggle"
    echo "window-dump CORRECTED GCP $work/m1.ppm"
    echo "marker-toggle"
    echo "window-dump CORRECTED GCP $work/m2.ppm"
    echo "press show_zoom"
    echo "cell-select gcp_list 2 0"
    echo "idle"
    states
    echo "press show_zoom"
    echo "pointer-in UNCORRECTED GCP ZOOM 100 120 1"
    echo "idle"
    echo "gcp-points"
    states
    echo "pointer-in CORRECTED GCP ZOOM 60 70 1"
    echo "idle"
    echo "gcp-points"
    states
    echo "cell-select gcp_list 6 0"
    echo "idle"
    echo "pointer-in UNCORRECTED GCP ZOOM 30 40 1"
    echo "pointer-in CORRECTED GCP ZOOM 30 40 1"
    echo "idle"
    echo "gcp-points"
    echo "press show_rms"
    echo "list-dump gcp_list"
    echo "press show_rms"
    echo "list-dump gcp_list"
    echo "cell-select gcp_list 1 0"
    echo "press add_gcp"
    echo "list-dump gcp_list"
    echo "cell-select gcp_list 2 0"
    echo "press delete_gcp"
    echo "list-dump gcp_list"
    echo "gcp-points"
    echo "cell-select gcp_list 3 0"
    echo "press compute_from"
    echo "gcp-points"
    echo "tab 2"
    echo "geo-state"
    echo "cb gcp_cb"
    echo "geo-state"
    echo "press cancel"
    echo "answer no"
    for t in "${titles[@]}"; do echo "pref-get \"$t\""; done
    echo "state"
} | "$probe" >out.txt 2>err.txt || fail "probe: $(err_report err.txt)"

/usr/bin/python3 - "$work" <<'PY'
import math, sys
w = sys.argv[1]
out = open(f"{w}/out.txt").read()
blocks = out.split("step: ")
def block(n, name):
    return [b for b in blocks if b.startswith(name)][n]
failures = []
def check(ok, what):
    if not ok:
        failures.append(what)

def points(n):
    found = []
    for l in block(n, "gcp-points").splitlines():
        if l.startswith("gcp: "):
            name, on, locked, cell, to, z, pred, rms = l[5:].split("|")
            found.append(dict(name=name, on=on == "1", locked=locked == "1",
                              pred=list(map(float, pred.split())),
                              cell=list(map(float, cell.split())),
                              to=list(map(float, to.split())), z=float(z), rms=float(rms)))
    return found

def states(n):
    """The n-th group of four window states, by title."""
    found = {}
    for b in [b for b in blocks if b.startswith("window-state")][4 * n:4 * n + 4]:
        l = [x for x in b.splitlines() if x.startswith("window: ")][0][8:].split("|")
        v = {k: list(map(float, rest.split())) for k, rest in (f.split(" ", 1) for f in l[1:])}
        found[l[0]] = v
    return found

def ppm(name):
    data = open(f"{w}/{name}", "rb").read()
    head = data.split(b"\n", 3)
    width, height = map(int, head[1].split())
    return width, height, head[3]

def pixel(img, x, y):
    width, height, raw = img
    i = 3 * (y * width + x)
    return tuple(raw[i:i + 3])

def green_count(img):
    raw = img[2]
    return sum(1 for i in range(0, len(raw), 3) if raw[i:i + 3] == b"\x00\xff\x00")

WHITE, RED, GREEN, BLACK = (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 0)
# The map: NUTM55, top-left corner 320900 E 5810100 N, 10 m cells.
def map_cell(e, n):
    return (e - 320900.0) / 10.0, (5810100.0 - n) / 10.0

def place(state, cell, uncorrected):
    """Picture pixel (from the top-left) of a cell, from the window's displayed corners."""
    tl, br, size = state["tl"], state["br"], state["size"]
    if uncorrected:  # the scan: RAW metres are its cells
        x0, y0, x1, y1 = tl[0], tl[1], br[0], br[1]
    else:
        x0, y0 = map_cell(*tl)
        x1, y1 = map_cell(*br)
    tx = math.trunc((cell[0] - x0) * (size[0] / (x1 - x0)))
    ty = math.trunc((cell[1] - y0) * (size[1] / (y1 - y0)))
    return tx, ty - 1, 0 < tx < size[0] and 0 < size[1] - ty < size[1]

# The menu entry on the editor closed by leaving its page lets go of the input's header, warp control and fiducials.
check("geo-gcp: dshdr set warp set fiducials set" in block(0, "geo-state"), "the scan's camera")
check("geo-gcp: dshdr null warp null fiducials null" in block(1, "geo-state"), "prepared")

# Windows and their modes.
s0 = states(0)
check(sorted(s0) == sorted(["UNCORRECTED GCP ZOOM", "UNCORRECTED GCP", "CORRECTED GCP ZOOM",
                            "CORRECTED GCP"]), f"four windows: {sorted(s0)}")
check(s0["UNCORRECTED GCP"]["geolink"] == [5] and s0["CORRECTED GCP"]["geolink"] == [5],
      "overviews in Overview Roam")
check(s0["UNCORRECTED GCP ZOOM"]["geolink"] == [1] and s0["CORRECTED GCP ZOOM"]["geolink"] == [1],
      "zoom windows in geolink None")

# Marks at python's pixels: a plus sign in the UNCORRECTED windows, a diagonal cross in the
# CORRECTED ones, over black; white when on, red off, green locked.
pts = points(0)
check(len(pts) == 11, "eleven points")
for i, title in enumerate(["UNCORRECTED GCP ZOOM", "UNCORRECTED GCP", "CORRECTED GCP ZOOM",
                           "CORRECTED GCP"]):
    img = ppm(f"w{i}.ppm")
    unc = title.startswith("UN")
    shown = 0
    for p in pts:
        cell = p["cell"] if unc else map_cell(*p["to"])
        x, y, inside = place(s0[title], cell, unc)
        if not (8 < x < img[0] - 12 and 8 < y < img[1] - 8):
            continue
        shown += 1
        colour = RED if not p["on"] else GREEN if p["locked"] else WHITE
        if unc:
            arms = [(x - 4, y), (x + 4, y), (x, y - 4), (x, y + 4), (x, y)]
            outline = [(x + 3, y - 2), (x - 3, y + 2)]
            empty = [(x + 3, y - 3), (x - 3, y + 3)]
        else:
            arms = [(x + 3, y - 3), (x - 3, y + 3), (x + 3, y + 3), (x - 3, y - 3), (x, y)]
            outline = [(x, y - 2), (x + 2, y)]
            empty = [(x + 4, y), (x, y - 4)]
        got = [pixel(img, *a) for a in arms]
        check(all(g == colour for g in got), f"{title} {p['name']} at {x},{y}: {got} not {colour}")
        check(all(pixel(img, *a) == BLACK for a in outline), f"{title} {p['name']} outline")
        check(all(pixel(img, *a) != colour for a in empty), f"{title} {p['name']} shape")
    check(shown >= (1 if "ZOOM" in title else 6), f"{title}: {shown} marks checked")

# The warp grid: green only with four or more points on.
three_off, three_on = ppm("three-grid-off.ppm"), ppm("three-grid-on.ppm")
check(green_count(three_on) == green_count(three_off), "no grid with three points on")
check(green_count(ppm("grid.ppm")) > green_count(ppm("w1.ppm")) + 100, "the grid with ten on")
# The pointer marker drawn twice leaves the picture as it was.
m0, m1, m2 = (open(f"{w}/m{i}.ppm", "rb").read() for i in range(3))
check(m0 == m2 and m0 != m1, "marker toggled twice")

# Picking. With following off, selecting P2 moves no window.
s1 = states(1)
check(s1["UNCORRECTED GCP ZOOM"] == s0["UNCORRECTED GCP ZOOM"] and
      s1["CORRECTED GCP ZOOM"] == s0["CORRECTED GCP ZOOM"], "no roam while following is off")
def world(state, px, py):
    tl, br, size = state["tl"], state["br"], state["size"]
    return (tl[0] + px * (br[0] - tl[0]) / size[0], tl[1] + py * (br[1] - tl[1]) / size[1],
            abs(br[0] - tl[0]) / size[0])
p2 = points(1)[1]
ux, uy, one = world(s1["UNCORRECTED GCP ZOOM"], 100, 120)
check(abs(p2["cell"][0] - ux) <= one and abs(p2["cell"][1] - uy) <= one,
      f"UNCORRECTED pick {p2['cell']} python {ux} {uy}")
check(p2["to"] == pts[1]["to"], "the pick keeps the corrected position")
s2 = states(2)
# P2's cell is in the UNCORRECTED zoom's view: it stays; the CORRECTED zoom roams to P2's
# corrected position, pushing one zoom-history entry, the size unchanged.
check(s2["UNCORRECTED GCP ZOOM"] == s1["UNCORRECTED GCP ZOOM"], "UNCORRECTED zoom stays")
cz0, cz = s1["CORRECTED GCP ZOOM"], s2["CORRECTED GCP ZOOM"]
check(cz["history"] == [1] and cz0["history"] == [0], f"one history entry: {cz['history']}")
mid = ((cz["tl"][0] + cz["br"][0]) / 2, (cz["tl"][1] + cz["br"][1]) / 2)
_, _, metre = world(cz, 0, 0)
check(abs(mid[0] - p2["to"][0]) <= metre and abs(mid[1] - p2["to"][1]) <= metre,
      f"roamed to P2: {mid} {p2['to']}")
check(abs((cz["br"][0] - cz["tl"][0]) - (cz0["br"][0] - cz0["tl"][0])) <= metre, "size kept")
p2 = points(2)[1]
ex, ny, one = world(cz, 60, 70)
check(abs(p2["to"][0] - ex) <= one and abs(p2["to"][1] - ny) <= one,
      f"CORRECTED pick {p2['to']} python {ex} {ny}")
check(p2["z"] == 0.0, f"a position without a height gives height 0: {p2['z']}")
check(p2["cell"] == points(1)[1]["cell"], "the CORRECTED pick keeps the cell")
s3 = states(3)
check(s3["CORRECTED GCP ZOOM"] == cz and s3["UNCORRECTED GCP ZOOM"] == s2["UNCORRECTED GCP ZOOM"],
      "a point already in view moves no window")
# A locked point ignores picks.
check(points(3)[5] == points(2)[5] and points(3)[5]["locked"], "locked P6 unchanged")

# Ordering by RMS through the toggle follows python's stable sort, and back.
last = points(3)
order = [p["name"] for p in sorted(last, key=lambda p: p["rms"])]
rows = [l[5:].split("|")[0] for l in block(0, "list-dump").splitlines() if l.startswith("row: ")]
check(rows == order, f"sorted rows {rows} python {order}")
rows = [l[5:].split("|")[0] for l in block(1, "list-dump").splitlines() if l.startswith("row: ")]
check(rows == [p["name"] for p in last], "point order again")
# Add after the first point, then Delete of the new one.
rows = [l[5:].split("|") for l in block(2, "list-dump").splitlines() if l.startswith("row: ")]
check([r[0] for r in rows] == ["P1", "2"] + [p["name"] for p in last[1:]] and
      rows[1][1] == "Off" and rows[1][4] == "", f"added: {[r[0] for r in rows]}")
rows = [l[5:].split("|")[0] for l in block(3, "list-dump").splitlines() if l.startswith("row: ")]
check(rows == [p["name"] for p in last], f"deleted: {rows}")

# Compute from: the current point's cell becomes the cell the fit predicts for it.
before, after = points(4)[2], points(5)[2]
check(after["cell"] == before["pred"] and after["to"] == before["to"],
      f"computed cell {after['cell']} predicted {before['pred']}")

# Closing the wizard saves each window's rectangle under its title.
for title, state in s0.items():
    pref = [l for l in out.splitlines() if l.startswith(f"pref: {title} = ")]
    values = pref[0].split(" = ")[1].split(",") if pref else []
    check(len(values) == 6 and list(map(int, values[:2])) == list(map(int, state["size"])),
          f"rectangle of {title}: {values}")
check(not [l for l in block(0, "state").splitlines() if l.startswith("window") and "GCP" in l],
      "GCP windows closed")
check(not [l for l in out.splitlines() if l.startswith("notice:")], "no notices")
if failures:
    print("\n".join("FAIL: " + f for f in failures), file=sys.stderr)
    sys.exit(1)
PY

# Points far outside every window, as a hand-written file may hold them (a cell of 1e300, a
# cell that reads as not-a-number, a corrected position of 1e300), with their error vectors
# and the warp grid: they are placed nowhere, and nothing else changes.
printf '%s\n' '"F1" Yes No 1e300 5 321000 5810000 0' '"F2" Yes No nan nan 321010 5810010 0' \
    '"F3" Yes No 10 10 1e300 -1e300 0' '"F4" Yes No -1e300 1e300 321020 5810020 0' >"$work/far.gcp"
{
    echo "cb geocode_tool_cb"
    echo "press geocode_input_file"
    echo "chooser-ok $work/scan.kss"
    echo "tab 2"
    echo "tab 3"
    echo "press geocode_gcp_setup_image"
    echo "press geocode_gcp_setup_alg"
    echo "chooser-ok $work/map.kss"
    echo "gcp-read $work/eleven.gcp"
    echo "tab 4"
    echo "idle"
    echo "gcp-read $work/far.gcp"
    echo "press show_errors"
    echo "press show_errors_x10"
    echo "press show_grid"
    echo "idle"
    states
    echo "marker-toggle"
    echo "window-dump UNCORRECTED GCP $work/far.ppm"
    echo "state"
} | "$probe" >far.txt 2>far_err.txt || fail "probe with far points: $(err_report far_err.txt)"
grep -q "^window-dump: written" far.txt || fail "far points: no picture: $(err_report far.txt)"
echo ok
