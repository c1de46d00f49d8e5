#!/usr/bin/env bash
# The object extents dialog: a 120 m poly line's and a 20 x 20 m rectangle's lengths and areas
# in the eight units; a geodetic segment's metres as PROJ's geod gives them; two rectangles
# stretched by a typed bottom-right x about their old top-left corner; a rectangle given zero
# width, and a text that is no number, move nothing and revert; a page-relative rectangle in
# page millimetres, and in inches under an Imperial configuration; the page toggle; the dialog
# iconified and restored; closing and opening again; a rectangle in a turned view; a field left
# for another window.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkaextent.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v geod >/dev/null || fail "no geod"

# A UTM 55 raster of 10 m cells and its algorithm; the same grid as a geodetic one (0.01 degree
# cells from 150 E, 33 S).
/usr/bin/python3 - "$work" <<'PY'
import struct, sys
w = sys.argv[1]
with open(f"{w}/ramp", "wb") as f:
    for y in range(48):
        f.write(struct.pack("<64f", *[3 * x + 0.25 * y for x in range(64)]))
def write(name, datum, proj, x0, y0, cell):
    space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "%s"\n\t\tProjection\t= "%s"\n'
             '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n' % (datum, proj))
    open(f"{w}/{name}.kss", "w").write(
        'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n'
        '\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tDataFile\t= "%s/ramp"\n' % w + space +
        '\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n'
        '\t\tCellInfo Begin\n\t\t\tXdimension\t= %r\n\t\t\tYdimension\t= %r\n\t\tCellInfo End\n'
        '\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n\t\tRegistrationCoord Begin\n'
        '\t\t\tEastings\t= %r\n\t\t\tNorthings\t= %r\n\t\tRegistrationCoord End\n'
        '\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n' % (cell, cell, x0, y0))
    open(f"{w}/{name}.alg", "w").write(
        'Algorithm Begin\n\tVersion\t= "7.1"\n\tName\t= "%s"\n' % name + space +
        '\tTopLeftCorner Begin\n\t\tEastings\t= %r\n\t\tNorthings\t= %r\n'
        '\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= %r\n'
        '\t\tNorthings\t= %r\n\tBottomRightCorner End\n\tOutputWidth\t= 640\n'
        '\tSurface Begin\n\t\tName\t= "%s"\n\t\tColorMode\t= PSEUDO\n\t\tStream Begin\n'
        '\t\t\tType\t= Pseudo\n\t\t\tDataset\t= "%s.kss"\n\t\t\tStreamInput Begin\n'
        '\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n'
        '\t\t\t\tFormula\t= "I1"\n\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n'
        '\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n'
        '\t\tStream End\n\tSurface End\nAlgorithm End\n'
        % (x0, y0, x0 + 64 * cell, y0 - 48 * cell, name, name))
write("ramp", "WGS84", "NUTM55", 500000, 6000000, 10)
write("geo", "WGS84", "GEODETIC", 150.0, -33.0, 0.01)
PY
printf 'KSMConfig Begin\n\tVersion\t= "7.1"\n\tUnits\t= Imperial\nKSMConfig End\n' >"$work/imperial.ksm"

run() {
    "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"
}
after() { # the lines printed by the n-th step that is exactly $1
    awk -v s="step: $1" -v n="${2:-1}" '
        index($0, "step: ") == 1 { on = ($0 == s) ? (++k == n) : 0; next }
        on' "$work/out.txt"
}
has() { grep -qxF -- "$2" <<<"$1" || fail "expected '$2' in:
$1"; }
text() { # step, n, item: the item's text in that dump
    after "$1" "$2" | awk -v i="style: $3 " 'index($0, i) == 1' | sed "s/^[^']*'//; s/'\$//"
}
readouts() { # step, n: the read-outs joined by |
    local out="" r
    for r in object_type num_points length_imperial_miles length_imperial_feet length_metric_km \
        length_metric_metres area_imperial_hectares area_imperial_acres area_metric_sq_km \
        area_metric_sq_metres; do out+="$(text "$1" "$2" $r)|"; done
    echo "$out"
}
fields() { # step, n: the six coordinate fields, units and count
    local out="" r
    for r in extent_pos_x extent_pos_y extent_tl_x extent_tl_y extent_br_x extent_br_y \
        extent_units extent_num; do out+="$(text "$1" "$2" $r)|"; done
    echo "$out"
}
D="annot-style-dump extent"

run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open
idle
annot-objects add poly 500100 5999900 500220 5999900
annot-objects add box 500300 5999800 500320 5999780
annot-objects add box 500400 5999700 500440 5999600
annot-objects add page-box 0.5 0.6 0.6 0.7
annot-style-open extent
annot-focus extent
annot-select none
$D
annot-select 0
$D
field extent_tl_x 500110
annot-dump
annot-select 1
$D
annot-select 1 2
$D
field extent_br_x 500510
annot-dump
$D
annot-select 1
field extent_br_x 500300
$D
field extent_tl_y 5999780
annot-select 1
field extent_pos_x abc
$D
annot-dump
annot-select 3
$D
press extent_page
annot-dump
annot-config $work/imperial.ksm
press extent_page
$D
annot-window-state extent 1
annot-select 1
$D
annot-window-state extent 0
$D
press extent_ok
annot-style-open extent
$D
exit
STEPS
has "$(after "annot-focus extent")" "annot-focus: yes"
[[ $(fields "$D" 1) == "||||||None|None|" ]] || fail "nothing selected: $(fields "$D" 1)"
[[ $(readouts "$D" 2) == "polyline|2|0.075|393.71|0.12|120.00|0|0|0|0|" ]] ||
    fail "120 m line: $(readouts "$D" 2)"
[[ $(fields "$D" 2) == "500100.000|5999900.000|500100.000|5999900.000|500220.000|5999900.000|Dataset|1|" ]] ||
    fail "120 m line fields: $(fields "$D" 2)"
# A horizontal poly line may keep equal top and bottom y; with no height its corners only move
# it.
has "$(after "annot-dump" 1)" "dump: type 0 page 0 at 500110 5999900 box 500110 5999900 500230 5999900 500110,5999900 500230,5999900"
[[ -z $(after "field extent_tl_x 500110" | grep '^notice') ]] || fail "line: $(after "field extent_tl_x 500110")"
[[ $(readouts "$D" 3) == "rectangle|4|0.050|262.48|0.080|80.00|0.040|0.099|0.00040|400.00|" ]] ||
    fail "20 x 20 m rectangle: $(readouts "$D" 3)"
[[ $(fields "$D" 4) == "500300.000|5999800.000|500300.000|5999800.000|500440.000|5999600.000|Dataset|2|" ]] ||
    fail "two rectangles: $(fields "$D" 4)"
[[ $(readouts "$D" 4) == "||||||||||" ]] || fail "two rectangles' read-outs: $(readouts "$D" 4)"
# Bottom-right x 50 % further: both stretched in x about the old top-left corner, y kept.
/usr/bin/python3 - "$(after "annot-dump" 2)" <<'PY' || fail "stretch: $(after "annot-dump" 2)"
import sys
boxes = [list(map(float, l.split()[9:13])) for l in sys.argv[1].splitlines()
         if l.startswith("dump: type 1 page 0")]
left, f = 500300.0, 1.5
want = [[left + (x - left) * f if i % 2 == 0 else x for i, x in enumerate(b)]
        for b in ([500300, 5999800, 500320, 5999780], [500400, 5999700, 500440, 5999600])]
assert len(boxes) == 2 and all(abs(a - b) <= 1e-6 for p, q in zip(boxes, want)
                               for a, b in zip(p, q)), (boxes, want)
PY
[[ $(fields "$D" 5) == "500300.000|5999800.000|500300.000|5999800.000|500510.000|5999600.000|Dataset|2|" ]] ||
    fail "after the stretch: $(fields "$D" 5)"
# Zero width: the message, both x fields back.
has "$(after "field extent_br_x 500300")" 'notice: Zero width entered.\nThis is invalid, please try again'
[[ $(fields "$D" 6) == "500300.000|5999800.000|500300.000|5999800.000|500330.000|5999780.000|Dataset|1|" ]] ||
    fail "zero width: $(fields "$D" 6)"
has "$(after "field extent_tl_y 5999780")" 'notice: Zero width entered.\nThis is invalid, please try again'
# A text that is no number: the warning, the field back, nothing moved.
has "$(after "field extent_pos_x abc")" 'notice: Invalid number entered.\nPlease try again'
[[ $(fields "$D" 7) == "$(fields "$D" 6)" ]] || fail "abc: $(fields "$D" 7)"
diff <(after "annot-dump" 2 | grep -v 'page 1') <(after "annot-dump" 3 | grep -v 'page 1') >/dev/null ||
    fail "abc moved: $(after "annot-dump" 3)"
# Page-relative: page millimetres of an 8.5 x 11 inch page; made a map object by the toggle;
# back to the page in inches.
[[ $(fields "$D" 8) == "107.950|167.640|107.950|167.640|129.540|195.580|Page (mm)|1|" ]] ||
    fail "page mm: $(fields "$D" 8)"
grep -q '^dump: type 1 page 0 ' <<<"$(after "annot-dump" 4 | tail -1)" ||
    fail "page toggle: $(after "annot-dump" 4)"
# (Back on the page its corners are in order: the top above the bottom.)
[[ $(fields "$D" 9) == "4.250|7.700|4.250|7.700|5.100|6.600|Page (in)|1|" ]] ||
    fail "page in: $(fields "$D" 9)"
# Iconified, the dialog is not filled; restored, it is at once.
[[ $(fields "$D" 10) == "$(fields "$D" 9)" ]] || fail "iconified: $(fields "$D" 10)"
[[ $(fields "$D" 11) == "500300.000|5999800.000|500300.000|5999800.000|500330.000|5999780.000|Dataset|1|" ]] ||
    fail "restored: $(fields "$D" 11)"
has "$(after "$D" 12)" "style: open Map Composition Extents"
has "$(after "$D" 9)" "style: extent_page toggle enabled on 'Page relative'"

# A geodetic segment: its metres as geod gives them on the sphere of the WGS84 radius, written
# with the digits the value's size asks for.
run <<STEPS
window-at 0 0 640 480
open $work/geo.alg
idle
annot-open
idle
annot-objects add poly 150.1 -33.1 150.3 -33.3
annot-style-open extent
annot-select 0
$D
exit
STEPS
metres=$(echo "-33.1 150.1 -33.3 150.3" | geod -I +a=6378137 +b=6378137 -f %.9f | awk '{ print $3 }')
want=$(/usr/bin/python3 - "$metres" <<'PY'
import math, sys
v = float(sys.argv[1])
e = math.log10(v)
k = math.floor(e)
print(("%.2f" if k <= 2 else "%.1f" if k <= 4 else "%.0f" if k <= 7 else "%g") % v)
PY
)
[[ $(text "$D" 1 length_metric_metres) == "$want" ]] ||
    fail "geodetic segment: $(text "$D" 1 length_metric_metres), geod $metres"
# A view turned by 30 degrees: a rectangle's corners read through the turned frame still give
# its coordinates and measures, and a new reference x moves it by the difference alone.
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-rotate 30
annot-open
idle
annot-objects add box 500300 5999800 500320 5999780
annot-style-open extent
annot-focus extent
annot-select 0
$D
field extent_pos_x 500310
annot-dump
annot-style-open line
annot-focus line
field extent_pos_x 500400
annot-dump
exit
STEPS
[[ $(fields "$D" 1) == "500300.000|5999800.000|500300.000|5999800.000|500320.000|5999780.000|Dataset|1|" ]] ||
    fail "turned view: $(fields "$D" 1)"
[[ $(readouts "$D" 1) == "rectangle|4|0.050|262.48|0.080|80.00|0.040|0.099|0.00040|400.00|" ]] ||
    fail "turned view: $(readouts "$D" 1)"
has "$(after annot-dump)" "dump: type 1 page 0 at 500310 5999800 box 500310 5999800 500330 5999780"
# A field left for another window applies nothing.
has "$(after "annot-focus line")" "annot-focus: yes"
has "$(after annot-dump 2)" "dump: type 1 page 0 at 500310 5999800 box 500310 5999800 500330 5999780"
echo "annotation extents dialog: ok"
