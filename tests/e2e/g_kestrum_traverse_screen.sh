#!/usr/bin/env bash
# Utilities > Traverse... over an image window of the installed main program under Xvfb with
# openbox: the window comes up with its graph painted in white, where nothing is drawn yet (no
# black area), and Return in its Dataset field leaves the window open. Then a line drawn across
# a ridge with the annotation palette's line tool: Traverse draws its profile, the curve's pixels
# where the bilinear profile of the cells GDAL reads puts them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
source "$(dirname "$0")/work_folder.bash"
work_folder gktravx
fail() { echo "FAIL: $*" >&2; exit 1; }

PYTHONPATH="$(dirname "$0")" /usr/bin/python3 - "$work" <<'PY'
import sys
from annot_fixture import ramp_alg, ramp_dataset
w = sys.argv[1]
ramp_alg(w, "ramp", ramp_dataset(w))
PY
# No tip of the day to take the focus when it comes up.
"$KESTRUM_TEST_BIN/ksmguig_probe" pref-save-int "Show tips at startup 7.1" 0 >/dev/null 2>&1
unset QT_QPA_PLATFORM

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Run under the X server: $1 the program, $2 the work folder.
set -euo pipefail
prog=$1 w=$2
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
screen() { xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$w/screen.png" || true; }
start_main_window
choose alt+f o '^Open$' "$w/ramp.alg"
window '^\*\*\* 1 : ramp\.alg \*\*\*$' >/dev/null
sleep 2
traverse=$(from_menu alt+u t '^Traverse$')
sleep 1
shot "$traverse" "$w/traverse.ppm"
# The largest black rectangle of the window's picture, as the share of the window it covers.
/usr/bin/python3 - "$w/traverse.ppm" <<'PY' || { screen; exit 1; }
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
width, height, px = int(parts[1]), int(parts[2]), parts[4]
black = sum(1 for i in range(0, 3 * width * height, 3) if px[i:i + 3] == b"\0\0\0")
white = sum(1 for i in range(0, 3 * width * height, 3) if px[i:i + 3] == b"\xff\xff\xff")
# The graph takes most of the window: white, never black.
if black > width * height // 20 or white < width * height // 4:
    print("graph: %d black, %d white of %d pixels" % (black, white, width * height), file=sys.stderr)
    sys.exit(1)
PY
echo "graph blank"
# The Dataset field, right of its label at the top left: Return there.
xdotool mousemove --window "$traverse" 150 22 click 1
sleep 0.3
xdotool key End Return
sleep 1.5
[[ -n $(searched --onlyvisible --name '^Traverse$' || true) ]] ||
    { echo "Return in the Dataset field closed the window" >&2; exit 1; }
echo "still open"
SESSION

bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" bash \
    "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" bash "$work/session.sh" "$prog" "$work" \
    >"$work/out.txt" 2>"$work/err.txt" ||
    { cat "$work/out.txt"; err_report "$work/err.txt" 20; fail "the session failed"; }
[[ $(cat "$work/out.txt") == $'graph blank\nstill open' ]] || fail "the session: $(cat "$work/out.txt")"

# The annotation tests' ramp with its cells made a ridge across the columns, 100 at column 40
# falling by 3 a column, an ENVI twin for GDAL and an empty annotation layer over it.
PYTHONPATH="$(dirname "$0")" /usr/bin/python3 - "$work" <<'PY'
import struct, sys
from annot_fixture import empty_layer, ramp_alg, ramp_dataset
w = sys.argv[1]
space = ramp_dataset(w)
with open(f"{w}/ramp", "wb") as f:
    for y in range(48):
        f.write(struct.pack("<64f", *[100.0 - 3 * abs(x - 40) for x in range(64)]))
open(f"{w}/ramp.hdr", "w").write(
    "ENVI\nsamples = 64\nlines = 48\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
    "data type = 4\ninterleave = bsq\nbyte order = 0\n"
    "map info = {UTM, 1, 1, 500000, 6000000, 10, 10, 55, North, WGS-84}\n")
ramp_alg(w, "ridge", space, empty_layer(w))
PY

cat >"$work/drawn.sh" <<'SESSION'
#!/usr/bin/env bash
# Run under the X server: $1 the program, $2 the work folder. Prints the image window's inside
# and the line's ends in it, then leaves the traverse window's picture in traverse_line.ppm.
set -euo pipefail
prog=$1 w=$2
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
start_main_window
choose alt+f o '^Open$' "$w/ridge.alg"
image=$(window '^\*\*\* 1 : ridge\.alg \*\*\*$')
sleep 2
move "$image" 400 100
sleep 1
xdotool windowactivate --sync "$main" 2>/dev/null || true
active "$main"
menu alt+u
xdotool key a # Annotation / Map Composition...
chooser=$(window '^Select Annotation Layer$')
active "$chooser"
sleep 1
read -r cx cy _ ch <<<"$(geometry "$chooser")"
xdotool mousemove $((cx + 50)) $((cy + ch - 15)) click 1 # OK
palette=$(window '^Annotation$')
sleep 1
read -r px py _ _ <<<"$(geometry "$palette")"
xdotool mousemove $((px + 24)) $((py + 150)) click 1 # the line tool, below the text tool
sleep 0.5
read -r ix iy iw ih <<<"$(geometry "$image")"
echo "image $iw $ih"
# Across the ridge along the middle row: a click at its start, a double click at its end.
xdotool mousemove $((ix + 40)) $((iy + 150)) click 1
sleep 0.3
xdotool mousemove $((ix + 360)) $((iy + 150)) click --repeat 2 --delay 80 1
echo "line 40 150 360 150"
sleep 1
xdotool windowactivate --sync "$main" 2>/dev/null || true
active "$main"
traverse=$(from_menu alt+u t '^Traverse$')
sleep 2
shot "$traverse" "$w/traverse_line.ppm"
SESSION
bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1600x1200x24" bash \
    "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" bash "$work/drawn.sh" "$prog" "$work" \
    >"$work/drawn.txt" 2>"$work/drawn_err.txt" ||
    { cat "$work/drawn.txt"; err_report "$work/drawn_err.txt" 20; fail "the drawing session failed"; }
# GDAL's cells along the row, one per column.
for x in $(seq 0 63); do gdallocationinfo -valonly "$work/ramp" "$x" 24; done >"$work/row.txt"
/usr/bin/python3 - "$work" <<'PY' || fail "the traverse's curve is not GDAL's profile"
import math, sys
w = sys.argv[1]
out = dict(l.split(" ", 1) for l in open(f"{w}/drawn.txt").read().splitlines())
iw, ih = map(int, out["image"].split())
x0, y0, x1, y1 = map(int, out["line"].split())
cells = [float(v) for v in open(f"{w}/row.txt").read().split()]
# The window shows the algorithm's 640 x 480 metres from (500000, 6000000).
mx, my = 640.0 / iw, 480.0 / ih
ends = [(500000 + x0 * mx, 6000000 - y0 * my), (500000 + x1 * mx, 6000000 - y1 * my)]
def profile(e):  # bilinear between cell centres; the rows are alike
    f = (e - 500000) / 10 - 0.5
    c = min(max(int(math.floor(f)), 0), 62)
    t = f - c
    return cells[c] * (1 - t) + cells[c + 1] * t
data = open(f"{w}/traverse_line.ppm", "rb").read()
parts = data.split(maxsplit=4)
W, H, px = int(parts[1]), int(parts[2]), parts[4]
def at(x, y):
    i = 3 * (y * W + x)
    return px[i:i + 3]
dark = lambda x, y: sum(at(x, y)) < 3 * 96
white = lambda x, y: at(x, y) == b"\xff\xff\xff"
# The graph: the widest run of white on the window's middle row, and its vertical extent.
mid = H // 2
runs, start = [], None
for x in range(W + 1):
    if x < W and (white(x, mid) or dark(x, mid)):
        start = x if start is None else start
    elif start is not None:
        runs.append((x - start, start))
        start = None
gw, gx = max(runs)
top = mid
while top > 0 and (white(gx + gw // 2, top - 1) or dark(gx + gw // 2, top - 1)):
    top -= 1
bottom = mid
while bottom < H - 1 and (white(gx + gw // 2, bottom + 1) or dark(gx + gw // 2, bottom + 1)):
    bottom += 1
# The value axis: the column of the graph's longest dark run; the distance axis: the row's.
def run(cells_dark):
    best = cur = 0
    for d in cells_dark:
        cur = cur + 1 if d else 0
        best = max(best, cur)
    return best
axis_x = max(range(gx, gx + gw // 3), key=lambda x: run(dark(x, y) for y in range(top, bottom + 1)))
axis_y = max(range(top, bottom + 1), key=lambda y: run(dark(x, y) for x in range(gx, gx + gw)))
axis_top = next(y for y in range(top, bottom + 1) if dark(axis_x, y))
n = gw  # one traverse point a pixel of the graph's width
values = [profile(ends[0][0] + (ends[1][0] - ends[0][0]) * i / (n - 1)) for i in range(n)]
lo, hi = min(values), max(values)
ky = (axis_y - axis_top) / (hi - lo)
kx = (gw - (axis_x - gx)) / gw
bad, checked = [], 0
for i in range(0, n, 3):
    col = axis_x + int(i * kx)
    if col <= axis_x + 10 or col >= gx + int(gw * 0.85):
        continue  # the ticks beside the value axis, the legend at the top right
    want = axis_y - int((values[i] - lo) * ky)
    rows = [y for y in range(axis_top, axis_y - 5) if dark(col, y)]
    checked += 1
    if not rows or min(abs(y - want) for y in rows) > 3 or max(abs(y - want) for y in rows) > 8:
        bad.append((i, col, want, rows[:6]))
if checked < 50 or len(bad) > checked // 20:
    sys.exit(f"graph {gw} wide at {gx}, axes at x {axis_x} y {axis_y}, top {axis_top}: "
             f"{len(bad)} of {checked} columns off the profile: {bad[:8]}")
PY
echo PASS
