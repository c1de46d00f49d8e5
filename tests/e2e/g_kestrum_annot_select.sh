#!/usr/bin/env bash
# Selecting and moving annotation objects on an algorithm over a UTM 55 raster: a selected line
# shows a handle per vertex, lines sharing an end one there, the move/resize tool the nine box
# handles (made twice still nine); the canvas complements exactly the handles' 8 x 8 squares;
# the pick square is half-open; a page-relative object does not join map objects; a double
# click on a point opens its style; dragging moves the stored objects by the pixels dragged;
# dragging handles moves a vertex, resizes the selection and keeps a text's width to its height.
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkasel.XXXXXX")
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
has() { grep -qxF -- "$2" <<<"$1" || fail "expected '$2' in:
$1"; }
run() {
    "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"
}
handles() { after "annot-handles" "$1" | grep '^handle:' || true; }

# Two lines of five vertices sharing an end, a box in page fractions, a point; 1 m pixels.
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open
idle
annot-objects add poly 500100 5999900 500150 5999850 500200 5999900 500250 5999850 500300 5999900
annot-objects add poly 500300 5999900 500350 5999850 500400 5999900 500450 5999850 500500 5999900
annot-objects add page-box 0.5 0.6 0.6 0.7
annot-objects add point 500450 5999700
annot-canvas "$work/none.ppm"
annot-select 0
annot-handles
annot-select 0 1
annot-handles
annot-canvas "$work/two.ppm"
annot-press 105 380
annot-handles
annot-select 0
annot-press 95 380
annot-handles
annot-select 0
annot-select + 2
annot-state
annot-select 3
annot-report 3 450 180
annot-palette mode 5
annot-select 0
annot-handles
annot-handles box
exit
STEPS
[[ $(handles 1 | awk '$2 == 23' | wc -l) == 5 && $(handles 1 | wc -l) == 5 ]] ||
    fail "one line: $(handles 1)"
[[ $(handles 2 | awk '$2 == 23' | wc -l) == 9 && $(handles 2 | wc -l) == 9 ]] ||
    fail "two lines: $(handles 2)"
/usr/bin/python3 - "$work" "$(handles 2)" <<'PY' || fail "complemented pixels"
import sys
w, listed = sys.argv[1], sys.argv[2]
def ppm(name):
    d = open(f"{w}/{name}.ppm", "rb").read().split(maxsplit=4)
    return int(d[1]), int(d[2]), d[4]
width, height, base = ppm("none")
_, _, two = ppm("two")
got = {(i // 3 % width, height - 1 - i // 3 // width) for i in range(0, len(base), 3)
       if base[i:i + 3] != two[i:i + 3]
       and all(a + b == 255 for a, b in zip(base[i:i + 3], two[i:i + 3]))}
want = set()
for line in listed.splitlines():
    _, kind, x, y, picked = line.split()
    want |= {(int(x) - 4 + i, int(y) - 4 + j) for i in range(8) for j in range(8)}
assert got == want, (len(got), len(want), sorted(got ^ want)[:10])
PY
picked() { handles "$1" | awk '$5 == 1 { print $3, $4 }'; }
[[ $(picked 3) == "100 380" ]] || fail "5 pixels right: $(handles 3)"
[[ $(picked 4) == "" ]] || fail "5 pixels left: $(handles 4)"
has "$(after "annot-select + 2")" "notice: Can't combine page relative and non page relative objects in a selection. The last object has not been selected."
grep -q "^annot: .* selected 1 " <<<"$(after annot-state)" || fail "kept: $(after annot-state)"
has "$(after "annot-report 3")" "status: Annotation: Point Selected"
[[ $(handles 5 | wc -l) == 9 && $(handles 6 | wc -l) == 9 ]] || fail "box: $(handles 5) / $(handles 6)"
[[ $(handles 5 | awk '{ print $2 }' | sort | uniq -c | awk '{ printf "%s:%s ", $2, $1 }') == "17:4 18:1 19:1 20:1 21:1 22:1 " ]] ||
    fail "box kinds: $(handles 5)"

# Dragging with the move/resize tool: a polygon by 10 pixels, a point by (5, 3).
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open
idle
annot-view
annot-objects add point 500450 5999900
annot-objects add polygon 500300 5999800 500500 5999800 500500 5999600 500300 5999600
annot-palette mode 5
annot-drag 320 160 330 160
annot-drag 450 380 455 383
annot-dump
annot-state
exit
STEPS
read -r _ tlx _ brx _ _ W _ <<<"$(after annot-view)"
px=$(/usr/bin/python3 -c "print(($brx - $tlx) / $W)")
has "$(after "annot-drag 320")" "status: Annotation: polygon moved by ($(/usr/bin/python3 -c "print('%.3f' % (10 * $px))"),0.000)"
/usr/bin/python3 - "$px" "$(after annot-dump)" <<'PY' || fail "moved: $(after annot-dump)"
import sys
px = float(sys.argv[1])
point, polygon = [l.split() for l in sys.argv[2].splitlines()]
got = [tuple(map(float, p.split(","))) for p in polygon[13:]]
want = [(500300, 5999800), (500500, 5999800), (500500, 5999600), (500300, 5999600)]
assert all(abs(g[0] - w[0] - 10 * px) < 1e-6 and abs(g[1] - w[1]) < 1e-6
           for g, w in zip(got, want)) and len(got) == 4, got
assert abs(float(point[6]) - 500450 - 5 * px) < 1e-6 and abs(float(point[7]) - 5999900 - 3 * px) < 1e-6, point
PY
has "$(after "annot-drag 450")" "status: Annotation: point moved to (500455.000,5999903.000)"
grep -q "^annot: .* modified 1 " <<<"$(after annot-state)" || fail "modified: $(after annot-state)"

# Handle drags. Select and edit points: a vertex handle dragged shows the lines from the
# neighbours to the pointer and moves the vertex there. Move/resize: a press and release on a
# corner handle changes nothing; the corner dragged out shows the drag rectangle and scales the
# polygon from the box onto it.
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open
idle
annot-objects add poly 500100 5999900 500150 5999850 500200 5999900
annot-objects add polygon 500300 5999800 500500 5999800 500500 5999600 500300 5999600
annot-select 0
annot-canvas "$work/v0.ppm"
annot-drag 150 330 170 320 0 hold
annot-canvas "$work/v1.ppm"
annot-release 170 320
annot-handles
annot-map 170 320
annot-palette mode 5
annot-select 1
annot-handles
annot-dump
annot-press 497 277
annot-dump
annot-canvas "$work/b0.ppm"
annot-drag 497 277 537 297 0 hold
annot-canvas "$work/b1.ppm"
annot-release 537 297
annot-dump
annot-objects
exit
STEPS
polygon() { after annot-dump "$1" | grep "^dump: type 4"; }
/usr/bin/python3 - "$work" "$(handles 1)" "$(polygon 1)" "$(polygon 2)" "$(polygon 3)" "$(handles 2)" \
    <<'PY' || fail "handle drags"
import math, sys
w, vertex_handles, before, pressed, after, box = sys.argv[1:]
def ppm(name):
    d = open(f"{w}/{name}.ppm", "rb").read().split(maxsplit=4)
    return int(d[1]), int(d[2]), d[4]
def changed(a, b):
    width, height, x = ppm(a)
    _, _, y = ppm(b)
    return {(i // 3 % width, height - 1 - i // 3 // width) for i in range(0, len(x), 3)
            if x[i:i + 3] != y[i:i + 3]}
def square(x, y):
    return {(x - 4 + i, y - 4 + j) for i in range(8) for j in range(8)}
def dist(p, a, b):
    (x, y), (x1, y1), (x2, y2) = p, a, b
    dx, dy = x2 - x1, y2 - y1
    t = max(0, min(1, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - x1 - t * dx, y - y1 - t * dy)
# The band: the two lines from (100,380) and (200,380) to the pointer, and the picked handle.
band = changed("v0", "v1") - square(150, 330)
assert band and all(min(dist(p, (100, 380), (170, 320)), dist(p, (170, 320), (200, 380))) <= 1
                    for p in band), sorted(band)[:10]
assert len(band) >= 0.95 * (max(70, 60) + max(30, 60)), len(band)  # pixels a line steps
assert [l.split()[2:4] for l in vertex_handles.splitlines()] == [["100", "380"], ["170", "320"], ["200", "380"]], vertex_handles
assert pressed == before, (before, pressed)
# The box: corner handles 4 pixels inside it; the drag rectangle from the anchor to the pointer.
corners = [tuple(map(int, l.split()[2:4])) for l in box.splitlines() if l.split()[1] == "17"]
x0, y0 = min(c[0] for c in corners) - 4, min(c[1] for c in corners) - 4
w0, h0 = max(c[0] for c in corners) + 4 - x0, max(c[1] for c in corners) + 4 - y0
x1, y1, w1, h1 = x0, y0, 537 - x0, 297 - y0
outline = {(x, y) for x in range(x1, x1 + w1) for y in (y1, y1 + h1 - 1)} | \
          {(x, y) for y in range(y1, y1 + h1) for x in (x1, x1 + w1 - 1)}
got = changed("b0", "b1") - square(497, 277)
assert got == outline - square(497, 277), (len(got), len(outline), sorted(got ^ outline)[:10])
# 1 m pixels from (500000, 5999520) at the bottom-left. One object alone is scaled so that its
# outline, the 1-point line at 96 dots per inch included, fills the drag rectangle: its top-left
# corner goes half a line width inside the rectangle's.
old = [tuple(map(float, p.split(","))) for p in before.split()[13:]]
new = [tuple(map(float, p.split(","))) for p in after.split()[13:]]
lw = 96 / 72
cx, cy, kx, ky = lw / 2, lw / 2 - 0.5, lw - 0.5, lw - 1.5
sx, sy = (w1 - kx) / (w0 - kx), (h1 - ky) / (h0 - ky)
left, top = min(x for x, _ in old) - 500000, max(y for _, y in old) - 5999520
for (ox, oy), (nx, ny) in zip(old, new):
    px, py = ox - 500000, oy - 5999520
    ex, ey = x1 + cx + (px - left) * sx, y1 + h1 - cy + (py - top) * sy
    # (the dump prints 12 digits)
    assert abs(nx - 500000 - ex) < 1e-5 and abs(ny - 5999520 - ey) < 1e-5, (ox, oy, nx, ny, ex, ey)
assert len(new) == 4
PY
has "$(after annot-map)" "map: 500170 5999840 clamped 0"
grep -q " 500100,5999900 500170,5999840 500200,5999900$" <<<"$(after annot-dump 1)" ||
    fail "vertex: $(after annot-dump 1)"

# A variable text alone in the selection: its right edge handle dragged inside its rectangle
# changes nothing; its corner dragged out keeps the width to the height.
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open
idle
annot-objects add vtext 500200 5999800 30
annot-palette mode 5
annot-select 0
annot-objects
annot-handles
exit
STEPS
read -r _ _ _ _ tx ty tw th _ <<<"$(after annot-objects | grep '^object: 0')"
edge=$(handles 1 | awk '$2 == 20 { print $3, $4 }')
corner=$(handles 1 | awk '$2 == 17 { print $3, $4 }' | sort -n -k1,1 -k2,2 | tail -1)
read -r ex ey <<<"$edge"; read -r cx cy <<<"$corner"
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open
idle
annot-objects add vtext 500200 5999800 30
annot-palette mode 5
annot-select 0
annot-dump
annot-drag $ex $ey $((ex - 19)) $ey
annot-dump
annot-drag $cx $cy $((cx + 41)) $((cy + 24))
annot-objects
exit
STEPS
[[ $(after annot-dump 1) == "$(after annot-dump 2)" ]] || fail "edge inside: $(after annot-dump 2)"
read -r _ _ _ _ _ _ nw nh _ <<<"$(after annot-objects 2 | grep "^object: 0")"
# The height reaches the pointer from the opposite corner; the width follows it (unlocked it
# would reach the pointer too).
/usr/bin/python3 -c "import sys; w, h, nw, nh, top = map(int, sys.argv[1:]); assert nh == top and abs(nw - nh * w / h) <= 1, (w, h, nw, nh)" \
    "$tw" "$th" "$nw" "$nh" "$((cy + 24 - ty))" || fail "text corner: $tw x $th -> $nw x $nh"
echo "PASS"
