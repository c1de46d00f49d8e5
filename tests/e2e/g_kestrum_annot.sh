#!/usr/bin/env bash
# Annotation on an image window: the Annotate entries open a window when there is none and bind
# its canvas as an annotation canvas of the chosen kind; deleting selected objects reports the
# count, keeps undo copies and announces the change; the change listener closes annotation when
# the window's algorithm is replaced, when no layer is marked any more and when the coordinate
# system changes, follows the layer's colour (a pending swallow only resets), asks the save
# question for a window closing with changes, and reports flags it does not know; the canvas
# repaints the exposed areas within the page, gates area updates and never scrolls; a text box
# on a rotated geodetic view is as high as geod measures in degrees.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkannot.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$KESTRUM_TEST_DATA"/ksmde/rgb "$KESTRUM_TEST_DATA"/ksmde/rgb.kss "$work/"
# One pseudo-colour surface over rgb.kss in RAW metres.
sed -n '1,19p' "$KESTRUM_TEST_DATA"/algwin/tree.alg | grep -v '^#' >"$work/one.alg"
cat >>"$work/one.alg" <<'ALG'
	Surface Begin
		Name		= "one"
		ColorMode	= PSEUDO
		Stream Begin
			Type		= Pseudo
			Description	= "Grey"
			Dataset		= "rgb.kss"
			StreamInput Begin
				StreamInputID	= 1
			StreamInput End
			Formula Begin
				Formula		= "I1"
				FormulaArg Begin
					StreamInput	= 1
					BandNumber	= 1
				FormulaArg End
			Formula End
		Stream End
	Surface End
Algorithm End
ALG
# The same, its coordinate space rotated by 30 degrees.
sed 's/^\t\tCoordinateType\t= RAW$/&\n\t\tRotation\t= 30:0:0/' "$work/one.alg" >"$work/rot.alg"
grep -q Rotation "$work/rot.alg" || fail "no rotated algorithm"

# Steps, then what they printed from the step's line to the next step.
run() {
    "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"
}
after() { # the lines printed by the n-th step that starts with $1
    awk -v s="step: $1" -v n="${2:-1}" '
        index($0, "step: ") == 1 { on = (index($0, s) == 1) ? (++k == n) : 0; next }
        on' "$work/out.txt"
}
has() { grep -qxF -- "$2" <<<"$1" || fail "expected '$2' in:
$1"; }

run <<STEPS
annot-open region
annot-state
open $work/one.alg
idle
annot-state
annot-open region
idle
listen 0x400
annot-objects add poly 10 10 60 40
annot-objects add poly 20 200 80 150
annot-objects add poly 100 100 200 120
annot-objects add map-box 5 5 300 250
annot-select 0 1 2
annot-delete
annot-state
annot-objects
annot-delete
annot-objects add box 5000 5000 5100 4900
annot-objects add point -9000 -9000
annot-state
annot-notify 3
annot-layer-colour 65535 0 32768
annot-state
annot-set pending 1
annot-layer-colour 0 0 65535
annot-state
annot-layer-colour 0 0 65535
annot-state
annotating off
annot-notify 10
annot-state
annot-open vector
annot-objects add box 5000 5000 5100 4900
annot-objects add point -9000 -9000
annot-objects add box 10 10 11 11
annot-state
annot-notify 400 2
annot-set modified 1
cb close_current_dest_cb
annot-state
exit
STEPS

# No window: the region entry opens one and annotates it as regions.
s=$(after annot-open 1)
has "$s" "annot-open: 0"
grep -q "^annot: kind 1 objects 0 modified 0 .* class AnnotCanvasItem current yes not-all-shown 0$" \
    <<<"$(after annot-state 1)" || fail "region annotation: $(after annot-state 1)"
# A new algorithm in the window closes its annotation.
has "$(after open)" "status: Annotation: Map Composition system closed"
has "$(after annot-state 2)" "annot: closed"
# A regions layer added to the window's algorithm is the layer annotated.
grep -q "^annot: kind 1 .* layer Region Layer (Outline) " <<<"$(after annot-state 3)" ||
    fail "kind: $(after annot-state 3)"

# Deleting three of four objects.
d=$(after annot-delete 1)
has "$d" "status: Annotation: Deleted 3 objects"
has "$d" "heard: 0x400 null"
s=$(after annot-state 3)
grep -q "^annot: kind 1 objects 1 modified 1 .* selected 0 undo 3 " <<<"$s" || fail "after delete: $s"
has "$s" "undo: 0 type 0 position 0"
has "$s" "undo: 2 type 0 position 0"
o=$(after annot-objects 5)
[[ $(grep -c '^object:' <<<"$o") == 1 ]] && grep -q '^object: 0 kind 10 ' <<<"$o" \
    || fail "left: $o"
# Nothing selected: nothing is deleted or announced.
[[ -z $(after annot-delete 2) ]] || fail "empty delete: $(after annot-delete 2)"

# Outside the window: in a regions annotation a box still gets its item, as a point always does.
[[ $(after annot-objects 6) == *"annot-objects: item 0"* ]] || fail "regions box: $(after annot-objects 6)"
[[ $(after annot-objects 7) == *"annot-objects: item 0"* ]] || fail "point: $(after annot-objects 7)"
grep -q " objects 3 .* not-all-shown 0$" <<<"$(after annot-state 4)" || fail "regions: $(after annot-state 4)"
# In a vector-file annotation the far box is counted without an item, the point and a box
# of under 8 pixels (grown to about 8 by 8) get theirs.
[[ $(after annot-objects 8) == *"annot-objects: item 166"* ]] || fail "far box: $(after annot-objects 8)"
[[ $(after annot-objects 9) == *"annot-objects: item 0"* ]] || fail "far point: $(after annot-objects 9)"
o=$(after annot-objects 10)
[[ $o == *"annot-objects: item 0"* && $(grep -c '^object:' <<<"$o") == 2 ]] || fail "vector: $o"
# Grown by half the shortfall (integer halves) on each side: 7 or 8 pixels.
grep -Eq '^object: 1 kind 1 [0-9-]+ [0-9-]+ [78] [78]$' <<<"$o" || fail "small box: $o"
grep -q " objects 3 .* not-all-shown 1$" <<<"$(after annot-state 9)" || fail "vector: $(after annot-state 9)"

# A flag the listener does not know.
grep -qxF "kestrum: illegal event in annotation system: 3" "$work/err.txt" \
    || fail "illegal event: $(cat "$work/err.txt" | tail -3)"

# The layer's colour becomes the current colour (x 255 / 65535, truncated); a pending swallow
# only resets, and the next change is followed.
grep -q " colour 255 0 127 " <<<"$(after annot-state 5)" || fail "colour: $(after annot-state 5)"
grep -q " pending 0 .* colour 255 0 127 " <<<"$(after annot-state 6)" \
    || fail "swallowed: $(after annot-state 6)"
grep -q " colour 0 0 255 " <<<"$(after annot-state 7)" || fail "followed: $(after annot-state 7)"

# No layer marked any more: an algorithm change closes annotation.
has "$(after annot-notify 2)" "status: Annotation: Map Composition system closed"
has "$(after annot-state 8)" "annot: closed"

# A window closing with unsaved changes asks the save question; the annotation leaves it.
has "$(after cb)" "notice: The annotation system has updated the objects for this layer.\nDo you wish to select a file to save the changes into before exiting."
has "$(after annot-state 10)" "annot: closed"

# The coordinate system of the annotated algorithm changed: the warning, and annotation closes;
# with unsaved changes the save question comes first.
run <<STEPS
window-at 0 0 320 256
open $work/one.alg
idle
annot-open
annot-notify 10
annot-state
annot-rotate 30
annot-notify 10
annot-state
annot-open
idle
annot-objects add box 10 10 50 40
annot-set modified 1
annot-rotate 45
annot-notify 10
annot-state
exit
STEPS
grep -q "^annot: kind 0 " <<<"$(after annot-state 1)" || fail "unchanged space: $(after annot-state 1)"
c=$(after annot-notify 2)
has "$c" "notice: The Coordinate System of the current Algorithm has been changed.\n\nIt is not valid to do this while the Annotation system is active.\n\nAnnotation has been closed on the current window and all unsaved changes have been lost."
has "$c" "status: Annotation: Map Composition system closed"
has "$(after annot-state 2)" "annot: closed"
c=$(after annot-notify 3)
has "$c" "notice: The annotation system has updated the objects for this layer.\nDo you wish to select a file to save the changes into before exiting."
has "$(after annot-state 3)" "annot: closed"

# Alignment: one object disables the choices; Align Left makes the left edges of three boxes
# equal and sets the toggles back to As Is, Align Top then aligns the top edges only. In a
# coverage annotation a selected arc and label point do not move (one arc is fewer than two).
run <<STEPS
window-at 0 0 320 256
open $work/one.alg
idle
annot-open vector
annot-objects add box 10 10 50 40
annot-objects add box 100 60 150 90
annot-objects add box 60 120 90 160
annot-select 0
annot-align open
annot-select 0 1 2
annot-align open
press annot_align_horz_left
annot-align
annot-objects
press annot_align_vert_top
annot-objects
cb close_current_dest_cb
window-at 0 0 320 256
open $work/one.alg
idle
annot-open arcinfo
annot-objects add arc 20 20 60 80 100 40
annot-objects add label 200 100
annot-select all
annot-align open
press annot_align_horz_left
annot-objects
exit
STEPS
has "$(after annot-align 1)" "align: open num 1 ok disabled"
a=$(after annot-align 2)
has "$a" "align: open num 3 ok enabled"
has "$a" "align: on annot_align_horz_as_is"
has "$(after press 1)" "notify: 0x400 refresh"
a=$(after annot-align 3)
has "$a" "align: on annot_align_vert_as_is"
has "$a" "align: on annot_align_horz_as_is"
[[ $(grep -c '^align: on' <<<"$a") == 2 ]] || fail "toggles: $a"
left=$(after annot-objects 4 | awk '/^object:/ { print $5 }' | sort -u)
[[ $left == 10 ]] || fail "left edges: $(after annot-objects 4)"
# Left edges stay; top edges (y + height, window y upward) become equal.
o=$(after annot-objects 5)
[[ $(awk '/^object:/ { print $5 }' <<<"$o" | sort -u) == 10 ]] || fail "left kept: $o"
[[ $(awk '/^object:/ { print $6 + $8 }' <<<"$o" | sort -u | wc -l) == 1 ]] || fail "tops: $o"
has "$(after annot-align 4)" "align: open num 2 ok enabled"
before=$(after annot-objects 7 | grep '^object:')
after_=$(after annot-objects 8 | grep '^object:' | sed 's/ selected$//')
[[ $(sed 's/ selected$//' <<<"$before") == "$after_" ]] || fail "coverage moved: $before / $after_"

# Drawing tools. On the rotated view a regions rectangle from (40, 200) to (160, 80) is a closed
# polygon of four vertices whose sides run along the rotated cell axes, and the previous
# position right after a begin is the press; in a coverage a rectangle is a closed arc of five
# vertices and a polygon's arc closes, while a poly line's stays open.
run <<STEPS
window-at 0 0 320 256
open $work/rot.alg
idle
annot-open region
annot-tool 2 0 40 200
annot-tool 2 4
annot-tool 2 1 160 80
annot-vertices 0
annot-point 40 200
annot-tool 5 0 20 20
annot-tool 5 2 60 50
annot-tool 5 2 60 50
annot-tool 5 2 100 30
annot-tool 5 1
annot-vertices 1
annot-tool 9 3 80 42
annot-vertices 1
annot-tool 1 0 200 200
annot-tool 1 1 200 200
annot-objects
cb close_current_dest_cb
window-at 0 0 320 256
open $work/one.alg
idle
annot-open arcinfo
annot-tool 2 0 40 200
annot-tool 2 1 160 80
annot-vertices 0
annot-tool 4 0 20 20
annot-tool 4 2 60 50
annot-tool 4 2 100 30
annot-tool 4 1
annot-vertices 1
annot-tool 5 0 20 120
annot-tool 5 2 60 150
annot-tool 5 1
annot-vertices 2
annot-state
exit
STEPS
has "$(after 'annot-tool 2 4')" "annot-tool: 0 40 200"
/usr/bin/python3 - "$(after 'annot-vertices 0' 1)" <<'PY' || fail "regions rectangle: $(after 'annot-vertices 0' 1)"
import math, sys
lines = sys.argv[1].splitlines()
assert lines[0] == "vertices: type 4 closed 1 4", lines[0]
v = [tuple(map(float, l.split()[1:])) for l in lines[1:]]
for i in range(4):
    a, b = v[i], v[(i + 1) % 4]
    ang = math.degrees(math.atan2(b[1] - a[1], b[0] - a[0])) % 90
    assert abs(ang - 30) < 1e-9 * 57.3, (i, ang)
PY
# Its first and third vertices are the pressed and released pixels as gdaltransform converts
# them over the geotransform of the window's pixel grid (RAW: x along the rotated cell rows, y
# downward along the rotated columns; GDAL's lines run downward as the kit's window y does not).
read -r _ rx ry cw ch rot ww wh <<<"$(after 'annot-point' 1 | grep '^grid:')"
[[ -n ${wh:-} ]] || fail "no grid: $(after 'annot-point' 1)"
/usr/bin/python3 - "$rx" "$ry" "$cw" "$ch" "$rot" "$work/grid.vrt" <<'PY'
import math, sys
rx, ry, cw, ch, rot = map(float, sys.argv[1:6])
c, s = math.cos(rot), math.sin(rot)
gt = [rx, cw * c, -ch * s, ry, cw * s, ch * c]
open(sys.argv[6], "w").write(
    '<VRTDataset rasterXSize="1" rasterYSize="1"><GeoTransform>' +
    ", ".join(repr(v) for v in gt) + '</GeoTransform><VRTRasterBand dataType="Byte" band="1">'
    '</VRTRasterBand></VRTDataset>\n')
PY
gt=$(printf '40 %s\n160 %s\n' "$((wh - 200))" "$((wh - 80))" | gdaltransform "$work/grid.vrt")
/usr/bin/python3 - "$(after 'annot-vertices 0' 1)" "$gt" <<'PY' || fail "against gdaltransform: $gt"
import sys
v = [tuple(map(float, l.split()[1:])) for l in sys.argv[1].splitlines()[1:]]
g = [tuple(map(float, l.split()[:2])) for l in sys.argv[2].splitlines()]
for got, want in ((v[0], g[0]), (v[2], g[1])):
    assert all(abs(a - b) <= 1e-6 for a, b in zip(got, want)), (got, want)
PY
# A vector line: the repeated click adds no vertex; a click beside its second segment inserts
# point 2 (from 0) there.
l=$(after 'annot-vertices 1' 1)
has "$l" "vertices: type 0 closed 0 3"
i=$(after 'annot-vertices 1' 2)
has "$i" "vertices: type 0 closed 0 4"
[[ $(sed -n 2,3p <<<"$i") == "$(sed -n 2,3p <<<"$l")" && $(sed -n 5p <<<"$i") == "$(sed -n 4p <<<"$l")" ]] \
    || fail "inserted: $l / $i"
[[ $(sed -n 4p <<<"$i") != "$(sed -n 4p <<<"$l")" ]] || fail "no new point: $i"
# A text box is made even for a click without movement.
grep -q '^object: 2 kind 9 ' <<<"$(after annot-objects 1)" || fail "text: $(after annot-objects 1)"
a=$(after 'annot-vertices 0' 2)
has "$a" "vertices: arc 5"
[[ $(sed -n 2p <<<"$a") == "$(sed -n 6p <<<"$a")" ]] || fail "open rectangle arc: $a"
p=$(after 'annot-vertices 1' 3)
has "$p" "vertices: arc 4"
[[ $(sed -n 2p <<<"$p") == "$(sed -n 5p <<<"$p")" ]] || fail "open polygon arc: $p"
o=$(after 'annot-vertices 2' 1)
has "$o" "vertices: arc 2"
grep -q "^annot: kind 2 objects 3 modified 1 " <<<"$(after annot-state 1)" \
    || fail "coverage: $(after annot-state 1)"
# The canvas's paints. Two updated areas are repainted apart (y downward for the engine), the
# second clipped to the page rectangle, the first exposed rectangle goes to the read/write link
# and the overlay is drawn once; a whole-window paint sends exactly that rectangle. A suppressed
# canvas update reaches nothing, once only for 2. The canvas never scrolls. The marquee is drawn
# from the start (the edit-points tool, before any chooser was answered), as set by hand and as
# the pointer drags it over empty canvas, but neither while points are added to a line nor while
# it is suppressed; moving a selected object with the move/resize tool draws its drag outline.
run <<STEPS
window-at 0 0 320 256
open $work/one.alg
idle
annot-open
idle
annot-paint on
annot-set page 0 0 210 256
annot-paint 10 10 20 20 200 150 30 30
annot-set canvas-update 0
annot-paint 10 10 20 20
annot-set canvas-update 2
annot-paint 10 10 20 20
annot-paint 10 10 20 20
annot-scroll 40 50
annot-band 10 10 100 80
annot-drag 150 150 200 200 0 hold
annot-release 200 200
annot-objects add box 40 200 80 160
annot-palette mode 5
annot-drag 60 76 90 86 0 hold
annot-release 90 86
annot-set tool-class 5
annot-band 10 10 100 80
annot-set tool-class 3
annot-set marquee-suppression 1
annot-band 10 10 100 80
exit
STEPS
p=$(after 'annot-paint 10' 1 | grep '^paint:')
[[ $p == "paint: area 10 10 20 20
paint: area 200 150 30 30
paint: repaint 197 73 13 36
paint: link 197 147 36 36
paint: repaint 7 223 26 26
paint: overlay" ]] || fail "two areas: $p"
[[ -z $(after 'annot-paint 10' 2 | grep '^paint:') ]] || fail "suppressed: $(after 'annot-paint 10' 2)"
[[ -z $(after 'annot-paint 10' 3 | grep '^paint:') ]] || fail "suppressed once: $(after 'annot-paint 10' 3)"
has "$(after 'annot-paint 10' 4)" "paint: area 10 10 20 20"
has "$(after annot-scroll)" "origin: 0 0"
b=$(after annot-band 1)
[[ $(grep -c '^paint: marquee 10 10 90 70$' <<<"$b") == 1 ]] || fail "marquee: $b"
[[ $(grep -c '^paint: link 0 0 320 256$' <<<"$b") == 2 && $(grep -c '^paint: overlay$' <<<"$b") == 2 ]] \
    || fail "whole window: $b"
has "$(after 'annot-drag 150')" "paint: marquee 150 150 50 50"
has "$(after 'annot-drag 60')" "paint: outline 70 82 40 8"
has "$(after annot-release 2)" "status: Annotation: rectangle moved by (30.000,-10.000)"
! grep -q marquee <<<"$(after annot-band 2)$(after annot-band 3)" || fail "marquee drawn: $(after annot-band 2)"
# A text box on a rotated geodetic view: its height is the distance from the press to the cell
# corner below it in degrees (metres over the metres of a degree of the 90-degree meridian arc),
# as PROJ's geod measures them on WGS84 (the library's own distance within 0.5 %).
sed 's/Datum\t\t= "RAW"/Datum\t\t= "WGS84"/; s/Projection\t= "RAW"/Projection\t= "GEODETIC"/
     s/CoordinateType\t= RAW/CoordinateType\t= EN\n\t\tRotation\t= 30:0:0/
     s/MetersX\t= 0/Eastings\t= 10/; s/MetersY\t= 0/Northings\t= 50/
     s/MetersX\t= 320/Eastings\t= 10.32/; s/MetersY\t= 256/Northings\t= 49.744/' \
    "$work/one.alg" >"$work/geo.alg"
grep -q GEODETIC "$work/geo.alg" || fail "no geodetic algorithm"
run <<STEPS
window-at 0 0 320 256
open $work/geo.alg
idle
annot-open
annot-tool 1 0 40 200
annot-tool 1 1 160 80
annot-vertices 0
annot-point 40 200
exit
STEPS
read -r _ _ tx ty _ size _ <<<"$(after annot-vertices | grep '^vertices: text')"
read -r _ sx sy <<<"$(after annot-point | grep '^point:')"
[[ -n ${size:-} && -n ${sx:-} ]] || fail "geodetic text: $(after annot-vertices)"
metres=$(echo "$sy $sx $ty $tx" | geod +ellps=WGS84 -I +units=m -f %.6f | awk '{ print $3 }')
quadrant=$(echo "0 0 90 0" | geod +ellps=WGS84 -I +units=m -f %.6f | awk '{ print $3 }')
/usr/bin/python3 - "$size" "$metres" "$quadrant" <<'PY' || fail "text height $size against geod: $metres m"
import sys
size, metres, quadrant = map(float, sys.argv[1:])
want = metres / (quadrant / 90)
assert abs(size - want) <= 0.005 * want, (size, want)
PY
# A line drawn on the page: its points are page fractions, and the rectangle of its item still
# covers the pixels clicked after vertices are added and inserted.
cat >"$work/pagesize" <<'PAGE'
	PageSize Begin
		PageWidth	= 5
		PageHeight	= 4
		PageExtents Begin
			TopLeftCorner Begin
				MetersX	= -40
				MetersY	= -40
			TopLeftCorner End
			BottomRightCorner Begin
				MetersX	= 360
				MetersY	= 296
			BottomRightCorner End
		PageExtents End
	PageSize End
PAGE
awk -v page="$work/pagesize" '{ print } /^\tBottomRightCorner End$/ {
    while ((getline line <page) > 0) print line }' "$work/one.alg" >"$work/page.alg"
grep -q PageExtents "$work/page.alg" || fail "no page algorithm"
run <<STEPS
window-at 0 0 320 256
open $work/page.alg
idle
annot-open
annot-set page-relative 1
annot-tool 5 0 100 100
annot-tool 5 2 200 150
annot-tool 5 2 300 120
annot-objects
annot-tool 5 1
annot-tool 9 3 250 135
annot-vertices 0
annot-objects
exit
STEPS
v=$(after annot-vertices)
has "$v" "vertices: type 0 closed 0 4"
/usr/bin/python3 - "$v" <<'PY' || fail "not page fractions: $v"
import sys
v = [tuple(map(float, l.split()[1:3])) for l in sys.argv[1].splitlines()[1:]]
assert all(0 < c < 1 for p in v for c in p), v
PY
for n in 1 2; do
    read -r _ _ _ _ x y w h _ <<<"$(after annot-objects $n | grep '^object: 0 ')"
    [[ -n ${h:-} ]] && ((x <= 100 && x + w >= 300 && y <= 100 && y + h >= 150 && w <= 220 && h <= 70)) ||
        fail "page line rectangle $n: $(after annot-objects $n)"
done
echo PASS
