#!/usr/bin/env bash
# Windows in a 3-D view follow a 2-D window's window geolink: a zoom in the 2-D window gives its
# new extents to each 3-D window in window geolink over the same coordinate space; one over
# another space, and one in screen geolink, keep theirs. A 3-D window in latitude and longitude of
# the 2-D window's projection takes those extents in its own coordinates, as cs2cs gives them.
# A window keeps its geolink mode through a 3-D view, but not through a switch between two 3-D
# modes.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkgeolink3d.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$KESTRUM_TEST_DATA"/ksmde/rgb "$KESTRUM_TEST_DATA"/ksmde/rgb.kss "$KESTRUM_TEST_DATA"/ksmde/rgb.alg "$work/"
cp "$KESTRUM_TEST_DATA"/g_kestrum/utm55 "$KESTRUM_TEST_DATA"/g_kestrum/utm55.kss \
    "$KESTRUM_TEST_DATA"/g_kestrum/utm55.alg "$work/"
# Window 1: 2-D; 2: 3-D over the same space; 3: 3-D over UTM; 4: 3-D in screen geolink.
"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
zoom 21
window-at 400 0 320 256
open $work/rgb.alg
idle
d3 idle
zoom 21
window-at 0 300 320 256
open $work/utm55.alg
idle
d3 idle
zoom 21
window-at 400 300 320 256
open $work/rgb.alg
idle
d3 idle
zoom 22
annot-window 0
zoom 9
idle
d3 idle
state
STEPS
got=$(grep '^corners ' "$work/out.txt")
want='corners 1: 80 64 240 192
corners 2: 80 64 240 192
corners 3: 500000 6000000 500800 5999600
corners 4: 0 0 320 256'
[[ $got == "$want" ]] || fail "corners:
$got
wanted:
$want"
# A window keeps its geolink mode through a 3-D view and back; one that went from one 3-D mode
# to another comes back without one. The 3-D modes' cursors come with the switch, and the new
# view announces itself.
"$probe" >"$work/modes.txt" 2>"$work/modes_err.txt" <<STEPS || fail "probe: $(err_report "$work/modes_err.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
zoom 22
d3 switch 2
state
d3 switch 0
state
d3 switch 2
d3 switch 3
d3 switch 0
state
STEPS
got=$(grep -E '^(step: (d3|state)|geolink 1:|d3: )' "$work/modes.txt" | sed 's/^step: //')
want='d3 switch 2
d3: state 0 cursor Hand
state
geolink 1: 3
d3 switch 0
d3: state 0 cursor Hand
state
geolink 1: 3
d3 switch 2
d3: state 0 cursor Hand
d3 switch 3
d3: state 0 cursor InOut
d3 switch 0
d3: state 0 cursor Hand
state'
[[ $got == "$want" ]] || fail "geolink through 3-D modes:
$got"
# The new 3-D view announces itself without a refresh before the switch announces the new mode.
first=$(awk '/^step: d3 switch 2$/ {on = 1; next} /^step: / {if (on) exit} on && /^notify: 0x20 /' \
    "$work/modes.txt")
[[ $first == "notify: 0x20 no-refresh
notify: 0x20 refresh" ]] || fail "announcements of the switch to 3-D: $first"

# Window 1: 2-D in eastings and northings of UTM zone 55; 2: 3-D in latitude and longitude of it.
sed -e 's/CoordinateType\t= EN/CoordinateType\t= LL/' \
    -e 's/Eastings\t= 500000/Longitude\t= 147:00:01/' -e 's/Northings\t= 6000000/Latitude\t= 54:08:53/' \
    -e 's/Eastings\t= 500800/Longitude\t= 147:00:43/' -e 's/Northings\t= 5999600/Latitude\t= 54:08:41/' \
    "$work/utm55.alg" >"$work/utm55_ll.alg"
"$probe" >"$work/out2.txt" 2>"$work/err2.txt" <<STEPS || fail "probe: $(err_report "$work/err2.txt")"
window-at 0 0 320 256
open $work/utm55.alg
idle
zoom 21
window-at 400 0 320 256
open $work/utm55_ll.alg
idle
d3 idle
zoom 21
annot-window 0
zoom 9
idle
d3 idle
state
STEPS
read -r _ _ e0 n0 e1 n1 <<<"$(grep '^corners 1: ' "$work/out2.txt")"
[[ "$e0 $n0 $e1 $n1" == "500200 5999900 500600 5999700" ]] || fail "the 2-D window's zoom: $e0 $n0 $e1 $n1"
want=$(printf '%s %s\n%s %s\n' "$e0" "$n0" "$e1" "$n1" |
    cs2cs -f %.12f +proj=utm +zone=55 +datum=WGS84 +to +proj=longlat +datum=WGS84 |
    awk '{printf "%s %s ", $1, $2}')
got=$(grep '^corners 2: ' "$work/out2.txt")
# (awk reads numbers with the decimal point of the C locale only.)
LC_ALL=C awk -v got="${got#corners 2: }" -v want="$want" 'BEGIN {
    n = split(got, g, " "); split(want, w, " "); d = atan2(0, -1) / 180
    if (n != 4) exit 1
    for (i = 1; i <= 4; i++) if (g[i] - w[i] * d > 1e-9 || w[i] * d - g[i] > 1e-9) exit 1 }' ||
    fail "the latitude and longitude window: $got, wanted the radians of $want"
echo OK
