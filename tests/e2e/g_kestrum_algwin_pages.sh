#!/usr/bin/env bash
# The algorithm window's algorithm page and terrain detail on an algorithm in UTM zone 55 south
# over a generated 1000 by 300 dataset. A change from UTM 55 / WGS84 to GEODETIC / WGS84 turns
# the page and content rectangles into the bounding boxes of their corners as cs2cs converts them,
# and the scale into the great-circle width of the content on the installed datum radius; the
# rotation reads and writes back degrees:minutes:seconds and decimal degrees; an unusable pair,
# or one the algorithm cannot be placed in, is refused and changes nothing. The terrain
# slider runs over the algorithm's tiles, its labels and memory estimate follow, its preference
# holds the grid chosen and starts the next view there. The 3-D page's view, fog and stereo
# commands reach the view; stereo asks its question once.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
command -v cs2cs >/dev/null || { echo "FAIL: cs2cs missing" >&2; exit 1; }
work=$(mktemp -d "${KSMTMP:-/tmp}/gkalgpage.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$KESTRUM_TEST_DATA"/algwin/utm.kss "$KESTRUM_TEST_DATA"/algwin/utm.alg "$work/"
/usr/bin/python3 -c "import sys; open(sys.argv[1], 'wb').write(bytes(i * 7 % 256 for i in range(300000)))" \
    "$work/utm"

"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/utm.alg
idle
cb edit_alg_cb
# before
alg-page
# dms
alg-page 12:30:0
# same
alg-page 12:30:0
# zero
alg-page 0
# decimal
alg-page 12.5
# back
alg-page 0
# geodetic
projdat GEODETIC WGS84
# unusable
projdat NONSENSE WGS84
# raw
projdat RAW RAW
STEPS
"$probe" >>"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/utm.alg
idle
cb edit_alg_cb
# terrain
d3 mode 2
alg-slider
d3 fit
# eight
alg-slider 8
alg-cmd alg_toolbar_new_surface
alg-slider 8
d3 fit
# next-view
d3 mode 0
d3 mode 2
alg-slider
# views
alg-cmd top_view
alg-cmd reset_view
alg-cmd exp
alg-cmd linear
alg-cmd default
# stereo-no
alg-cmd stereo no
# stereo-again
alg-cmd stereo
STEPS
out="$work/out.txt"
part() { awk -v p="step: # $1" '$0 == p {on = 1; next} /^step: # / {on = 0} on' "$out"; }
has() { part "$1" | grep -qxF -- "$2" || fail "$1: no line \"$2\": $(part "$1" | grep -v '^notice')"; }
field() { part "$1" | sed -n "s/^$2: //p" | tail -1; }

# Rotation: 12:30:0 stores 12.5 degrees and reads back so; the same text again changes nothing;
# 12.5 typed as a number writes back with four decimals.
has dms 'page: datum "WGS84" projection "SUTM55" rotation "12:30:0.0" enabled'
/usr/bin/python3 -c "import math,sys; r=float(sys.argv[1]); sys.exit(abs(r - math.radians(12.5)) > 1e-12)" \
    "$(field dms space | cut -d' ' -f5)" || fail "dms: rotation $(field dms space)"
! part same | grep -q '^notify: 0x20' || fail "same: the unchanged rotation was announced"
has zero 'page: datum "WGS84" projection "SUTM55" rotation "0.0000" enabled'
has decimal 'page: datum "WGS84" projection "SUTM55" rotation "12.5000" enabled'
[[ $(field decimal space) == "$(field dms space)" ]] || fail "decimal: $(field decimal space)"

# GEODETIC: the rectangles of the page before the change, corner by corner through cs2cs.
/usr/bin/python3 - "$(field back page-rect)" "$(field back content-rect)" "$(field back scale)" \
    "$(field geodetic page-rect)" "$(field geodetic content-rect)" "$(field geodetic scale)" \
    "$KESTRUM/GDT_DATA/datum_sp.dat" <<'PY' || fail "geodetic: $(part geodetic | grep -v '^notice')"
import math, subprocess, sys
page0, content0, scale0, page1, content1, scale1, table = sys.argv[1:]
def box(rect):
    x0, y0, x1, y1 = map(float, rect.split())
    corners = "".join("%r %r\n" % c for c in [(x0, y0), (x1, y0), (x1, y1), (x0, y1)])
    out = subprocess.run(["cs2cs", "-f", "%.12f", "+proj=utm", "+zone=55", "+south",
                          "+datum=WGS84", "+to", "+proj=longlat", "+datum=WGS84"],
                         input=corners, capture_output=True, text=True, check=True).stdout
    pts = [tuple(map(float, l.split()[:2])) for l in out.splitlines() if l.strip()]
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return min(xs), max(ys), max(xs), min(ys)
for name, before, after in [("page", page0, page1), ("content", content0, content1)]:
    want, got = box(before), tuple(map(float, after.split()))
    if max(abs(a - b) for a, b in zip(want, got)) > 1e-9:
        sys.exit("%s rectangle %s, cs2cs %s" % (name, got, want))
radius = next(float(l.split(",")[1]) for l in open(table) if l.startswith("WGS84,"))
lon0, lat0, lon1, lat1 = map(math.radians, map(float, content1.split()))
h = math.sin((lat0 - lat1) / 2) ** 2 + \
    math.cos(lat0) * math.cos(lat1) * math.sin((lon0 - lon1) / 2) ** 2
metres = 2 * radius * math.asin(math.sqrt(h))
width = float(scale1.split()[2])
want = metres * 39.37008 / width
got = float(scale1.split()[0])
if abs(got - want) > 1e-9 * want:
    sys.exit("scale %r, expected %r" % (got, want))
PY
has geodetic "projdat: 1"
has geodetic 'page: datum "WGS84" projection "GEODETIC" rotation "0.0000" enabled'
# An unusable pair: the notice, and the algorithm as it was.
has unusable 'notice: Invalid or incompatible datum or projection "WGS84", "NONSENSE"'
has unusable "projdat: 0"
for f in space extents page-rect content-rect scale; do
    [[ $(field unusable "$f") == "$(field geodetic "$f")" ]] || fail "unusable: $f changed"
done
# RAW and RAW: a georeferenced algorithm has no extents in a RAW space; it is refused with the
# library's reason and stays as it was.
has raw "projdat: 0"
[[ $(field raw space) == "$(field geodetic space)" ]] || fail "raw: $(field raw space)"
[[ $(field raw extents) == "$(field unusable extents)" ]] || fail "raw: the extents changed"

# Terrain detail: 1000 by 300 cells in tiles of 128 samples are 8 tiles a side, 1017 samples.
has terrain "slider: 1 to 8 value 1"
has terrain 'terrain: min "128x128" max "1017x1017" info "1 Mb of memory required for 128x128 terrain detail"'
has eight "terrain-pref: 1024"
# The window's algorithm is processed on the grid chosen, whatever the window's size.
part terrain | grep -q '^d3-fit: .* output 128 128 grid 128 128$' ||
    fail "terrain: $(part terrain | grep '^d3-fit')"
part eight | grep -q '^d3-fit: .* output 1017 1017 grid 1017 1017$' ||
    fail "eight: $(part eight | grep '^d3-fit')"
two=$(/usr/bin/python3 -c "print('%.0f' % (max(1.0, 1017 * 1017 * 12 / 1048576) * 2))")
has eight "terrain: min \"128x128\" max \"1017x1017\" info \"$two Mb of memory required for 1017x1017 terrain detail\""
# A new view without a grid starts at the preference's 8 tiles.
part next-view | grep -q '^view3d: .* grid 1017 1017$' ||
    fail "next-view: $(part next-view | grep '^view3d')"
has next-view "slider: 1 to 8 value 8"
# The view commands and the fog types of "exp", "linear" and "default" reach the window's view.
[[ $(part views | grep -c '^view3d: draw ') == 5 ]] || fail "views: $(part views | grep '^view3d')"
# The first stereo command asks once; No leaves stereo off; the next one switches it on unasked.
has stereo-no 'question: Before enabling stereo, you must turn on the Crystal Eyes emitter/sync doubler, and set the refresh frequency of your video mode to 70Hz or less.\n\nPress Escape key in the image window to exit stereo.\n\nContinue with stereo viewing?'
part stereo-no | grep -q '^view3d: .* stereo 0 ' || fail "stereo-no: stereo was switched on"
! part stereo-again | grep -q '^question' || fail "stereo-again: asked again"
part stereo-again | grep -q '^view3d: .* stereo [23] ' ||
    fail "stereo-again: $(part stereo-again | grep '^view3d')"
echo OK
