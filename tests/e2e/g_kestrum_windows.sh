#!/usr/bin/env bash
# Image windows of the main program, driven through its probe: an algorithm opened into a window
# of 320 x 256 draws exactly what GDAL makes of the algorithm's dataset, with the framed title;
# a window whose tile transforms took long is drawn whole by the engine's posted redraw;
# a file without an extension gives error 8 and keeps the window's algorithm; a layer whose
# dataset is missing gives one notice and is switched off; a dataset header that carries an
# algorithm is handed to the "Openany.ksb" script; window switching, closing and numbering; a size
# the program sets that a late report of the earlier size undoes is awaited and keeps the extents.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkwin.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
# The lines a step printed.
section() { awk -v s="step: $1" '$0 == s {on = 1; next} /^step: / {on = 0} on' "$work/out.txt"; }

"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $data/ksmde/rgb.alg
idle
state
dump $work/drawn.ppm
open $data/ksmde/rgb
idle
state
open $data/ksmde/rgb_missing.alg
idle
state
open $data/records/clash_virtual.kss
state
STEPS
grep -q '^window 1: \*\*\* 1 : rgb.alg \*\*\*$' "$work/out.txt" || fail "title: $(cat "$work/out.txt")"
gdal_translate -q -of PNM "$data/ksmde/rgb" "$work/ref.ppm"
cmp <(ppmtoppm <"$work/ref.ppm") <(ppmtoppm <"$work/drawn.ppm") ||
    fail "the window's picture differs from GDAL's"

# A window whose tile transforms have taken long goes on in the redraw the display engine posts,
# and is drawn whole all the same. The new window is busy from its first drawing on (which begins
# while its view is made): the start of the drawing is announced before its end.
"$probe" >"$work/slow.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $data/ksmde/rgb.alg
state
slow-transforms
idle
dump $work/slow.ppm
STEPS
grep -qxF "slow-transforms: set" "$work/slow.txt" || fail "slow transforms: $(cat "$work/slow.txt")"
grep -qxF "window 1: BUSY: Raster Processing" "$work/slow.txt" ||
    fail "the drawing window is not busy: $(grep '^window' "$work/slow.txt")"
[[ $(grep -E '^notify: 0x(4|8) ' "$work/slow.txt" | head -2 | cut -d' ' -f2 | tr '\n' ' ') == "0x4 0x8 " ]] ||
    fail "processing start and end: $(grep '^notify' "$work/slow.txt")"
cmp <(ppmtoppm <"$work/ref.ppm") <(ppmtoppm <"$work/slow.ppm") ||
    fail "the window drawn after slow transforms differs from GDAL's"

# No extension: error 8's text, and the window keeps its algorithm.
section "open $data/ksmde/rgb" | grep -qxF "notice: Invalid file type: \"$data/ksmde/rgb\"" ||
    fail "no error 8: $(section "open $data/ksmde/rgb")"
[[ $(grep -c '^window 1: \*\*\* 1 : rgb.alg \*\*\*$' "$work/out.txt") == 2 ]] ||
    fail "the algorithm was not kept"

# A missing dataset: one notice, and its layers off.
missing=$(section "open $data/ksmde/rgb_missing.alg")
[[ $(grep -c '^notice:' <<<"$missing") == 1 ]] || fail "missing dataset notices: $missing"
grep -q '^layer 1: no_such_dataset.kss off=1$' "$work/out.txt" || fail "the layer is not off"

# A dataset header with an algorithm goes to the script that opens any dataset.
grep -qxF "batch: Openany.ksb $data/records/clash_virtual.kss TRUE" "$work/out.txt" ||
    fail "Openany.ksb not queued: $(grep '^batch' "$work/out.txt")"

# Three windows, the second made current from the Window menu and closed: the next one becomes
# current, the menu keeps the entries of windows 1 and 3, numbers are not reused, and closing
# the last window announces a current-window change with no window.
"$probe" >"$work/three.txt" 2>"$work/err.txt" <<'STEPS' || fail "probe: $(err_report "$work/err.txt")"
cb open_window_cb
cb open_window_cb
cb open_window_cb
item windows_menu 2 : Algorithm Not Yet Saved
cb close_current_dest_cb
idle
state
listen 0x1
cb close_current_dest_cb
cb close_current_dest_cb
state
cb close_current_dest_cb
STEPS
first_state=$(awk '/^step: state$/ {n++} n == 1' "$work/three.txt")
grep -qxF 'window 3: *** 3 : Algorithm Not Yet Saved ***' <<<"$first_state" ||
    fail "window 3 is not current: $first_state"
grep -qxF 'current: 3' <<<"$first_state" || fail "current: $first_state"
[[ $(grep '^window menu:' <<<"$first_state" | tr '\n' '|') == \
    "window menu: 1 : Algorithm Not Yet Saved|window menu: 3 : Algorithm Not Yet Saved|" ]] ||
    fail "window menu: $(grep '^window menu:' <<<"$first_state")"
grep -qxF 'next window: 4' <<<"$first_state" || fail "numbering: $first_state"
[[ $(awk '/^step: cb close_current_dest_cb$/ {n++} n == 3' "$work/three.txt" | grep '^heard') == \
    "heard: 0x1 null" ]] || fail "closing the last window: $(cat "$work/three.txt")"
grep -q '^current: 0$' "$work/three.txt" || fail "a window is still current"
# Without a window, closing tells the user to open one.
grep -qxF 'notice: First open a window' "$work/three.txt" || fail "no notice without a window"

# A size the program sets itself (a window fitted to its algorithm) that a late report of the
# window's earlier size undoes: the canvas takes the size the window manager answers next, not
# the earlier one, so that a drawing that follows is at the window's real size; and it takes it
# as the program's size, keeping the view's extents (a size the user gives shows more of the data).
"$probe" >"$work/late.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 160 128
open $data/ksmde/rgb.alg
idle
late-size 160 128 300 400 320
set-size 400 320
idle
state
STEPS
grep -qxF 'canvas: 400 x 320' "$work/late.txt" || fail "late report: $(cat "$work/late.txt")"
grep -qxF 'corners 1: 0 0 320 256' "$work/late.txt" ||
    fail "late report: the extents changed: $(grep '^corners' "$work/late.txt")"
echo OK
