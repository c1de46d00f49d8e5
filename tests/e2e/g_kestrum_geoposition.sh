#!/usr/bin/env bash
# The Geoposition dialog on a UTM 55 window: a top-left corner typed as latitude and longitude
# becomes the easting and northing cs2cs gives; a top-left northing below the bottom-right is
# refused with the warning and changes nothing; a window width below 128 becomes 128; the zoom
# buttons act on the window at once and "previous" returns to the extents before an Apply.
# The position window: 3 pixels across and 4 down from a press are 5 pixels, and the metres are
# the distance between the two world positions.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA/g_kestrum"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkgeo.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
section() { awk -v s="step: $1" '$0 == s {on = 1; next} /^step: / {on = 0} on' "$work/out.txt"; }

"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 400 200
open $data/utm55.alg
idle
cb geoposition_cb
text geoposition_dialog tl_east
text geoposition_dialog tl_cellx
text geoposition_dialog cells_per_pixel
field tl_north 5999000
press apply
state
press reset
field center_east 500500
press apply
state
press zoom_previous
state
press zoom_in_100
state
press zoom_previous
field tl_lat 54:12:0.0N
field tl_long 146:59:0.0E
press apply
state
field window_width 50
text geoposition_dialog window_width
field tl_lat not a latitude
text geoposition_dialog tl_lat
press reset
press ok
cb set_mode_pointer_cb
cb position_cb
pointer press 10 10
text pos_dialog delta_pixels
text pos_dialog delta_meters
pointer drag 13 14
text pos_dialog delta_pixels
text pos_dialog delta_meters
text pos_dialog delta_cells
text pos_dialog en_east
pointer release 13 14
state
STEPS
corners() { grep '^corners 1:' "$work/out.txt" | sed -n "${1}p" | cut -d' ' -f3-; }

grep -qxF 'text: tl_east = 500000.00E' "$work/out.txt" || fail "tl_east: $(grep '^text' "$work/out.txt")"
grep -qxF 'text: tl_cellx = 0.00' "$work/out.txt" || fail "tl_cellx: $(grep '^text' "$work/out.txt")"
grep -qxF 'text: cells_per_pixel = 0.20' "$work/out.txt" || fail "cells per pixel"

warning='notice: Extents Warning: New Topleft extents <= Bottomright extents.  This is invalid for a UTM coordinate system.  Algorithm extents have NOT been updated.'
[[ $(section "press apply" | grep '^notice:' | head -1) == "$warning" ]] ||
    fail "warning: $(section "press apply")"
[[ $(corners 1) == "500000 6000000 500800 5999600" ]] || fail "refused corners changed: $(corners 1)"

# A centre easting moves both corners, keeping the size; previous returns to the extents
# before the Apply.
[[ $(corners 2) == "500100 6000000 500900 5999600" ]] || fail "centre: $(corners 2)"
[[ $(corners 3) == "500000 6000000 500800 5999600" ]] || fail "previous: $(corners 3)"
read -r e n _ < <(echo "146d59E 54d12N" |
    cs2cs -f %.6f +proj=longlat +datum=WGS84 +to +proj=utm +zone=55 +datum=WGS84)
read -r x y _ _ <<<"$(corners 5)"
/usr/bin/python3 -c "import sys; sys.exit(abs($x - $e) > 0.01 or abs($y - $n) > 0.01)" ||
    fail "top-left $x $y, cs2cs $e $n"
/usr/bin/python3 -c "
import sys
c = [float(v) for v in '$(corners 4)'.split()]
sys.exit(any(abs(a - b) > 1e-6 for a, b in zip(c, [500200, 5999900, 500600, 5999700])))" ||
    fail "zoom in 100 %: $(corners 4)"
grep -qxF 'text: window_width = 128' "$work/out.txt" || fail "window width: $(section "text geoposition_dialog window_width")"
# An unparsable latitude leaves the corner as it was: the field shows it again.
[[ $(section "text geoposition_dialog tl_lat") != "text: tl_lat = not a latitude" ]] ||
    fail "an unparsable latitude was kept"
# The press point shows no distance; 3 across and 4 down show 5 pixels, and the metres of the
# two world positions (the window's frame of the last state, pixels from its top-left).
[[ $(section "text pos_dialog delta_pixels" | head -1) == "text: delta_pixels = 0.00 Pixels" ]] ||
    fail "at the press: $(section "text pos_dialog delta_pixels" | head -1)"
grep -qxF 'text: delta_pixels = 5.00 Pixels' "$work/out.txt" || fail "pixels: $(grep '^text: delta' "$work/out.txt")"
read -r x1 y1 x2 y2 <<<"$(corners 6)"
read -r w h <<<"$(grep '^size 1:' "$work/out.txt" | tail -1 | cut -d' ' -f3-)"
meters=$(grep '^text: delta_meters' "$work/out.txt" | tail -1 | sed 's/^text: delta_meters = \(.*\) Meters$/\1/')
/usr/bin/python3 -c "
import math, sys
sx, sy = ($x2 - $x1) / $w, ($y1 - $y2) / $h
d = math.hypot(3 * sx, 4 * sy)
sys.exit(abs(d - $meters) > 0.01)" || fail "metres: $meters"
echo OK
