#!/usr/bin/env bash
# Zoom and pan commands and pointer gestures of an image window, driven through the probe: a
# UTM 55 algorithm over 800 x 400 metres in a 400 x 200 canvas is zoomed in by 50 % and 200 %,
# out by 200 % and panned up-right (each from the first extents, which "previous" restores);
# the keys "+" and Right zoom and pan, and Save As writes those extents; a zoom box of 100 x 100 pixels is fitted to the canvas's
# proportions; a click in zoom mode halves the view around its centre.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA/g_kestrum"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkzoom.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 400 200
open $data/utm55.alg
idle
state
zoom 25
state
zoom 2
state
zoom 27
state
zoom 2
zoom 30
state
zoom 2
zoom 17
state
zoom 2
state
key +
key Right
state
cb save_alg_as_cb
chooser-ok $work/saved.alg
zoom 2
zoom 2
cb set_mode_zoom_rect_cb
pointer press 50 50
pointer drag 150 150
pointer release 150 150
state
zoom 2
cb set_mode_zoom_cb
pointer press 100 50
pointer release 100 50
state
STEPS
grep -q '^size 1: 400 200$' "$work/out.txt" || fail "canvas: $(grep '^size' "$work/out.txt")"
# The corners after each state step, then the expected frames in metres from the top-left
# corner (x to the right, y downwards) and the check to 1e-6 m.
grep '^corners 1:' "$work/out.txt" | cut -d' ' -f3- >"$work/corners.txt"
/usr/bin/python3 - "$work/corners.txt" <<'PY' || fail "corners: $(cat "$work/out.txt")"
import sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1])]
e0, n0 = 500000.0, 6000000.0
def frame(x1, y1, x2, y2):
    return [e0 + x1, n0 - y1, e0 + x2, n0 - y2]
expected = [
    frame(0, 0, 800, 400),          # opened
    frame(100, 50, 700, 350),       # zoom in 50 %
    frame(0, 0, 800, 400),          # previous
    frame(300, 150, 500, 250),      # zoom in 200 %
    frame(-800, -400, 1600, 800),   # zoom out 200 %
    frame(400, -200, 1200, 200),    # pan up-right
    frame(0, 0, 800, 400),          # previous
    frame(400, 100, 800, 300),      # "+" (a quarter in from each edge), then Right (half across)
    frame(100, 100, 500, 300),      # box 50..150 pixels fitted to 200 x 100 pixels (2 m each)
    frame(200, 100, 600, 300),      # a click in zoom mode: half the size around the centre
]
if len(rows) != len(expected):
    sys.exit(f"{len(rows)} states, expected {len(expected)}")
for i, (got, want) in enumerate(zip(rows, expected)):
    if any(abs(g - w) > 1e-6 for g, w in zip(got, want)):
        sys.exit(f"state {i}: {got} != {want}")
PY
# The algorithm saved after "+" and Right has the extents the window showed.
/usr/bin/python3 - "$work/saved.alg" <<'PY' || fail "saved corners: $(grep -A3 'Corner Begin' "$work/saved.alg")"
import re, sys
text = open(sys.argv[1]).read()
def corner(name):
    block = re.search("\n\t" + name + r" Begin(.*?)\n\t" + name + " End", text, re.S).group(1)
    return [float(re.search(k + r"\s*=\s*(\S+)", block).group(1)) for k in ("Eastings", "Northings")]
got = corner("TopLeftCorner") + corner("BottomRightCorner")
if any(abs(g - w) > 1e-6 for g, w in zip(got, [500400, 5999900, 500800, 5999700])):
    sys.exit(f"{got}")
PY
echo OK
