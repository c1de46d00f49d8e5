#!/usr/bin/env bash
# The layout of annotation objects on a window over a UTM 55 raster: a 2 x 2 box's rectangle is
# 8 x 8 cells; a map box's rectangle grows by its legend margins of half an inch at the window's
# resolution; the matrices take window cells to the displayed extents and back; when the window
# is resized the objects are laid out again for the new view and the selection stays; the
# layer's extents follow the canvas; a map box resized alone fills the new rectangle with its
# outline; a line drawn across a resize keeps all its vertices.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkalayout.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# 64 x 48 cells of 10 m from (500000, 6000000), UTM 55, our header and an ENVI twin, and the
# algorithm over it.
PYTHONPATH="$(dirname "$0")" /usr/bin/python3 - "$work" <<'PY'
import struct, sys
from annot_fixture import ramp_alg
w = sys.argv[1]
with open(f"{w}/ramp", "wb") as f:
    for y in range(48):
        f.write(struct.pack("<64f", *[3 * x + 0.25 * y for x in range(64)]))
open(f"{w}/ramp.hdr", "w").write(
    "ENVI\nsamples = 64\nlines = 48\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
    "data type = 4\ninterleave = bsq\nbyte order = 0\n"
    "map info = {UTM, 1, 1, 500000, 6000000, 10, 10, 55, North, WGS-84}\n")
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
         '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')
open(f"{w}/ramp.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
    '\tByteOrder\t= LSBFirst\n' + space + '\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n'
    '\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n'
    '\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n\t\tRegistrationCoord Begin\n'
    '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n'
    '\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n')
def alg(name, links=""):
    ramp_alg(w, name, space, links)
alg("ramp")
PY

after() { # the lines printed by the n-th step that starts with $1
    awk -v s="step: $1" -v n="${2:-1}" '
        index($0, "step: ") == 1 { on = (index($0, s) == 1) ? (++k == n) : 0; next }
        on' "$work/out.txt"
}
"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open
idle
annot-objects add box 500100 5999900 500102 5999898
annot-objects add map-box 500200 5999800 500300 5999700
annot-objects add poly 500400 5999900 500600 5999700
annot-select 0 2
annot-view
size-matrices
size-rects
size-extent
map-window-size 800 600
annot-view
size-matrices
size-rects
size-extent
size-rebuild
annot-select 1
size-resize 150 100 200 150
size-rects
exit
STEPS
/usr/bin/python3 - "$(after annot-view 1)" "$(after size-matrices 1)" "$(after size-rects 1)" \
    "$(after size-extent 1)" "$(after annot-view 2)" "$(after size-matrices 2)" \
    "$(after size-rects 2)" "$(after size-extent 2)" "$(after size-rebuild)" \
    "$(after size-rects 3)" <<'PY' || fail "layout"
import math, sys
def view(text):
    w = text.split()
    return [float(v) for v in w[1:5]], int(w[6]), int(w[7])
def matrices(text):
    m = {}
    for line in text.splitlines():
        w = line.split()
        if w[0] == "matrix:":
            m[w[1]] = [float(v) for v in w[2:]]
        elif w[0] == "dots-per-point:":
            m["dpp"] = float(w[1])
    return m
def rects(text):
    out, sel = {}, None
    for line in text.splitlines():
        w = line.split()
        if w[0] == "rect:":
            out[int(w[1])] = ([int(v) for v in w[2:6]], [int(v) for v in w[7:11]])
        elif w[0] == "selection:":
            sel = [int(v) for v in w[1:5]]
    return out, sel
def apply(m, x, y):
    return m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]
objects = {1: (500200, 5999800, 500300, 5999700), 2: (500400, 5999900, 500600, 5999700)}
for k in (0, 4):
    (tlx, tly, brx, bry), w, h = view(sys.argv[1 + k])
    m = matrices(sys.argv[2 + k])
    # Window cells from the bottom-left corner of the displayed extents, and back.
    for (x, y), (mx, my) in (((0, 0), (tlx, bry)), ((w, h), (brx, tly))):
        got = apply(m["window-to-map"], x, y)
        assert all(abs(a - b) < 1e-6 for a, b in zip(got, (mx, my))), (k, x, y, got)
        back = apply(m["map-to-window"], mx, my)
        assert all(abs(a - b) < 1e-6 for a, b in zip(back, (x, y))), (k, back)
    r, sel = rects(sys.argv[3 + k])
    assert len(r) == 3, r
    # The 2 x 2 box: 8 x 8 cells, the same with its margins.
    assert r[0][0][2:] == [8, 8] and r[0][1] == r[0][0], r[0]
    # The map box and the line from their corners (truncated); the line of 1 point grows by
    # half its width in cells, rounded.
    for n in (1, 2):
        x1, y1, x2, y2 = objects[n]
        a, b = apply(m["map-to-window"], x1, y1), apply(m["map-to-window"], x2, y2)
        want = [int(a[0]), int(b[1]), int(b[0]) - int(a[0]), int(a[1]) - int(b[1])]
        g = int(m["dpp"] / 2 + 0.5) if n == 2 else 0
        want = [want[0] - g, want[1] - g, want[2] + 2 * g, want[3] + 2 * g]
        assert r[n][0] == want, (k, n, r[n], want)
    # Half an inch each side at the window's resolution (its two resolutions are equal).
    dpi = m["dpp"] * 72
    e = int(0.5 * dpi)
    x, y, w1, h1 = r[1][0]
    assert r[1][1] == [x - e, y - e, w1 + 2 * e, h1 + 2 * e], (r[1], dpi)
    # The selection: the box and the line.
    b, l = r[0][0], r[2][0]
    union = [min(b[0], l[0]), min(b[1], l[1])]
    union += [max(b[0] + b[2], l[0] + l[2]) - union[0], max(b[1] + b[3], l[1] + l[3]) - union[1]]
    assert sel == union, (k, sel, union)
    # The layer's extents: the canvas's corners in map coordinates.
    ext = [float(v) for v in sys.argv[4 + k].split()[1:5]]
    assert all(abs(a - b) < 1e-6 for a, b in zip(ext, (tlx, tly, brx, bry))), (k, ext)
# The resize changed the view, and the objects followed it without being asked.
assert view(sys.argv[1])[1:] == (640, 480) and view(sys.argv[5])[1:] != (640, 480), sys.argv[5]
assert matrices(sys.argv[2])["window-to-map"] != matrices(sys.argv[6])["window-to-map"]
assert "rebuild: 1 objects 3 selected 2" in sys.argv[9].splitlines(), sys.argv[9]
# The map box alone resized onto (150, 100, 200, 150): its outline of a 1-point line (lw cells)
# fills the rectangle, its top-left corner half a line inside; its rectangle then comes from its
# new corners and its margins follow.
m = matrices(sys.argv[6])
(fx, fy, fw, fh), _ = rects(sys.argv[7])[0][1]
lw = m["dpp"]
cx, cy, kx, ky = lw / 2, lw / 2 - 0.5, lw - 0.5, lw - 1.5
sx, sy = (200 - kx) / (fw - kx), (150 - ky) / (fh - ky)
left, top = 150 + cx, 100 + 150 - cy
right, bottom = left + sx * fw, top - sy * fh
want = [int(left), int(bottom), int(right) - int(left), int(top) - int(bottom)]
got = rects(sys.argv[10])[0][1]
assert got[0] == want, (got, want)
e = int(0.5 * lw * 72)
assert got[1] == [want[0] - e, want[1] - e, want[2] + 2 * e, want[3] + 2 * e], got
PY

# A line being drawn while the window is resized keeps growing on the new layout and finishes
# with every vertex.
"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open
idle
annot-tool 5 0 20 20
annot-tool 5 2 60 50
map-window-size 800 600
size-rebuild
annot-tool 5 2 100 30
annot-tool 5 2 140 60
annot-tool 5 1
annot-vertices 0
exit
STEPS
[[ $(after annot-vertices | head -1) == "vertices: type 0 closed 0 4" ]] ||
    fail "line across a rebuild: $(after annot-vertices)"
echo "PASS"
