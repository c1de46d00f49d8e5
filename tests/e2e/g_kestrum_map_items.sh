#!/usr/bin/env bash
# Map items from legend rules on a UTM 55 raster (fast preview on: the program itself draws no
# rules). The category chooser lists the rule folder's categories sorted (rel4 listed, empty); a
# category of 10 rules shows 48-pixel images with MAPCOMP_ICONS set and 64 without, a rule
# without its .tif the default image, the shipped rules their own; Legends/ScaleBar dropped near
# the right page edge is a page-relative map rectangle with its right edge at 1.0 and its width
# 0.4, whose attribute text is only its Name until NumberOfDivisions becomes 5; the saved .ksv
# drawn by ksm_psgen and Ghostscript holds the scale bar centred in the item's page rectangle;
# items naming "../x" or an absolute rule are refused with the library's error; Save Legendrule
# onto an existing file leaves it unchanged on Cancel and writes the edited rule on OK; a rule
# dropped on the attribute dialog switches the item, keeping the values of the same name and type.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkmap.XXXXXX")
category="test_map_$$"
rules="$KESTRUM/legendrules"
trap 'rm -rf "$work" "$rules/$category"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
export QT_FONT_DPI=96
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$work/out"
fail() { echo "FAIL: $*" >&2; exit 1; }

/usr/bin/python3 - "$work" <<'PY'
import struct, sys
w = sys.argv[1]
with open(f"{w}/ramp", "wb") as f:
    for y in range(48):
        f.write(struct.pack("<64f", *[3 * x + 0.25 * y for x in range(64)]))
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
         '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')
open(f"{w}/ramp.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
    '\tByteOrder\t= LSBFirst\n' + space + '\tRasterInfo Begin\n'
    '\t\tCellType\t= IEEE4ByteReal\n\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n'
    '\t\t\tYdimension\t= 10\n\t\tCellInfo End\n\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n'
    '\t\tRegistrationCoord Begin\n\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n'
    '\t\tRegistrationCoord End\n\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n')
open(f"{w}/ramp.alg", "w").write(
    'Algorithm Begin\n\tVersion\t= "7.1"\n\tName\t= "ramp"\n' + space +
    '\tTopLeftCorner Begin\n\t\tEastings\t= 500000\n\t\tNorthings\t= 6000000\n'
    '\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= 500640\n'
    '\t\tNorthings\t= 5999520\n\tBottomRightCorner End\n\tOutputWidth\t= 640\n'
    '\tSurface Begin\n\t\tName\t= "ramp"\n\t\tColorMode\t= PSEUDO\n\t\tStream Begin\n'
    '\t\t\tType\t= Pseudo\n\t\t\tDataset\t= "ramp.kss"\n\t\t\tStreamInput Begin\n'
    '\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n'
    '\t\t\t\tFormula\t= "I1"\n\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n'
    '\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n'
    '\t\tStream End\n\tSurface End\nAlgorithm End\n')
PY
# A category of ten rules; the first has an image of its own.
mkdir -p "$rules/$category"
for i in 01 02 03 04 05 06 07 08 09 10; do
    cp "$rules/Legends/ScaleBar.ldd" "$rules/$category/r$i.ldd"
done
ppmmake rgb:ff/00/00 64 64 | pnmtotiff >"$rules/$category/r01.tif" 2>/dev/null
# Items naming rules outside the rule folder.
cp "$KESTRUM_TEST_DATA"/ksmde/rgb "$KESTRUM_TEST_DATA"/ksmde/rgb.kss "$work/" 2>/dev/null || true

after() { # the lines printed by the n-th step that starts with $1
    awk -v s="step: $1" -v n="${2:-1}" '
        index($0, "step: ") == 1 { on = (index($0, s) == 1) ? (++k == n) : 0; next }
        on' "$work/out.txt"
}
run() {
    "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"
}
has() { grep -qxF -- "$2" <<<"$1" || fail "wanted '$2' in: $1"; }

cp "$rules/Legends/ScaleBar.ldd" "$work/cancel.ldd"
cp "$rules/Legends/NorthArrow.ldd" "$work/ok.ldd"
sha_cancel=$(sha256sum <"$work/cancel.ldd")
sha_before=$(sha256sum <"$rules/Legends/ScaleBar.ldd")
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open
idle
annot-view
map-show
idle
map-palette
map-palette $category
map-palette rel4
map-palette Legends
map-drop Legends/ScaleBar canvas 630 240
map-press fast_preview
annot-dump
map-attr
map-row NumberOfDivisions 5
map-attr
annot-save $work/out/map.ksv
map-press save_as_button
chooser-ok $work/cancel.ldd
answer Cancel
map-press save_as_button
chooser-ok $work/ok.ldd
answer ok
answer OK
map-drop Legends/NorthArrow dialog 0 0
map-attr
exit
STEPS

# The categories, sorted, rel4 among them and empty.
cats=$(after "map-palette" 1 | grep '^category ' | cut -d' ' -f2 | tr '\n' ' ')
# (Other test programs may add categories of their own while this runs.)
mine=$(tr ' ' '\n' <<<"$cats" | grep -xE "Grids|Images|Legends|Vectors|rel4|$category" | tr '\n' ' ')
[[ $mine == "Grids Images Legends Vectors rel4 $category " ]] || fail "categories: $cats"
sorted=$(after "map-palette" 1 | grep '^category ' | cut -d' ' -f2 | LC_ALL=C sort | tr '\n' ' ')
[[ $cats == "$sorted" ]] || fail "categories not sorted: $cats"
has "$(after "map-palette rel4")" "shown rel4"
[[ -z $(after "map-palette rel4" | grep '^entry ') ]] || fail "rel4 shows rules"
# Without MAPCOMP_ICONS every image of the ten is 64 pixels; r01 has its own picture, the others
# the default one, the same as a shipped rule has when it lacks its image.
entries=$(after "map-palette $category" | grep '^entry ')
[[ $(wc -l <<<"$entries") == 10 ]] || fail "ten entries: $entries"
[[ $(awk '$3 != 64 || $4 != 64' <<<"$entries") == "" ]] || fail "sizes without MAPCOMP_ICONS: $entries"
default_sum=$(awk 'NR > 1 { print $5 }' <<<"$entries" | sort -u)
[[ $(wc -l <<<"$default_sum") == 1 ]] || fail "the rules without images differ: $entries"
[[ $(awk 'NR == 1 { print $5 }' <<<"$entries") != "$default_sum" ]] ||
    fail "r01 shows the default image"
[[ $(awk 'NR == 1 { print $2 }' <<<"$entries") == "$category/r01" ]] || fail "entry names: $entries"
# The shipped rules show their own pictures.
shipped=$(after "map-palette Legends" | grep '^entry ')
[[ $(awk '{ print $2 }' <<<"$shipped" | tr '\n' ' ') == "Legends/NorthArrow Legends/ScaleBar Legends/ZScale " ]] ||
    fail "Legends: $shipped"
[[ $(awk -v d="$default_sum" '$5 == d' <<<"$shipped") == "" ]] || fail "a shipped rule without its picture: $shipped"

# The item: right edge 1.0, width 0.4, page-relative, its attribute the rule's name alone.
dump=$(after "annot-dump" | grep '^dump: ')
read -r x1 y1 x2 y2 < <(awk '{ print $10, $11, $12, $13 }' <<<"$dump")
/usr/bin/python3 -c "import sys; x1,y1,x2,y2=map(float,sys.argv[1:]); assert abs(x2-1.0)<1e-9 and abs(x2-x1-0.4)<1e-9 and abs(y1-y2-0.08)<1e-9, sys.argv" \
    "$x1" "$y1" "$x2" "$y2" || fail "item box: $dump"
[[ $(awk '{ print $3, $5 }' <<<"$dump") == "10 1" ]] || fail "not a page-relative map rectangle: $dump"
has "$(after "map-attr" 1)" 'map-attr: Name =  "Legends/ScaleBar"\n'
has "$(after "map-attr" 2)" 'map-attr: Name =  "Legends/ScaleBar"\n\n"NumberOfDivisions" = "5"'
has "$(after "map-row")" "map-row: NumberOfDivisions = 5"
# Dropped on the attribute dialog, another rule takes over the item with the values of the same
# name and type: the scale bar's Font (its Color equals the arrow's own and is not recorded).
has "$(after "map-drop" 2)" "map-drop: objects 1 selected 10"
has "$(after "map-attr" 3)" 'map-attr: Name =  "Legends/NorthArrow"\n\n"Font" = "Helvetica"'
has "$(after "map-attr" 3)" "map-toggles: fast preview 1 page relative 1"

# The saved composition drawn as print draws it: the scale bar's ink centred in the item.
read -r pl pt pr pb < <(after "annot-view" | awk '/^view:/ { print $13, $14, $15, $16 }')
KSM_OVERLAY_COLOR=000000 "$KESTRUM_BIN/ksm_psgen" POSTSCRIPT WGS84 NUTM55 EN METERS 0 \
    500000 6000000 500640 5999520 640 480 72 72 "$work/out/map.ksv|$work/ramp.alg" \
    >"$work/map.ps" 2>"$work/psgen.err" || fail "ksm_psgen: $(cat "$work/psgen.err")"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -g640x480 -r72 -sOutputFile="$work/map.pgm" \
    "$work/map.ps" >"$work/gs.txt" 2>&1 || fail "gs: $(cat "$work/gs.txt")"
/usr/bin/python3 - "$work/map.pgm" "$x1" "$y1" "$x2" "$y2" "$pl" "$pt" "$pr" "$pb" <<'PY' || fail "scale bar not centred"
import sys
data = open(sys.argv[1], "rb").read()
fields, at = [], 0
while len(fields) < 4:  # magic, width, height, maximum; comments skipped
    while data[at:at + 1].isspace():
        at += 1
    if data[at:at + 1] == b"#":
        at = data.index(b"\n", at) + 1
        continue
    end = at
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[at:end])
    at = end
w, h = int(fields[1]), int(fields[2])
pix = data[at + 1:]
x1, y1, x2, y2, pl, pt, pr, pb = map(float, sys.argv[2:])
# Page fractions to map coordinates, then to the 640 x 480 device of the displayed extents.
def dev(fx, fy):
    ex = pl + fx * (pr - pl)
    ny = pb + fy * (pt - pb)
    return (ex - 500000) / 640 * w, (6000000 - ny) / 480 * h
left, top = dev(x1, y1)
right, bottom = dev(x2, y2)
ink = [(x, y) for y in range(h) for x in range(w) if pix[y * w + x] < 128]
assert ink, "nothing drawn"
xs = [p[0] for p in ink]; ys = [p[1] for p in ink]
# The bar itself: the rows dark over at least half the ink's width (labels are narrower).
span = max(xs) - min(xs) + 1
rows = [y for y in set(ys) if sum(1 for x in range(w) if pix[y * w + x] < 128) >= span / 2]
cx, cy = (min(xs) + max(xs) + 1) / 2, (min(rows) + max(rows) + 1) / 2
ix, iy = (left + right) / 2, (top + bottom) / 2
print("ink", min(xs), max(xs), min(ys), max(ys), "bar rows", min(rows), max(rows),
      "item", left, right, top, bottom)
assert abs(cx - ix) <= 3 and abs(cy - iy) <= 3, (cx, cy, ix, iy)
assert min(xs) >= left - 2 and max(xs) <= right + 2 and min(ys) >= top - 2 and max(ys) <= bottom + 2
PY

# Save Legendrule: Cancel leaves the existing file as it was, OK writes the edited rule, and the
# shipped rule is never touched.
[[ $(sha256sum <"$rules/Legends/ScaleBar.ldd") == "$sha_before" ]] || fail "the shipped rule changed"
[[ $(sha256sum <"$work/cancel.ldd") == "$sha_cancel" ]] || fail "Cancel wrote the file"
grep -qF "notice: File Exists. \nDo You Wish to Overwrite this File ?" <<<"$(after "chooser-ok" 1)" ||
    fail "no overwrite question: $(after "chooser-ok" 1)"
has "$(after "answer OK")" "answer: no question" # the question closed with its OK
/usr/bin/python3 - "$rules/Legends/ScaleBar.ldd" "$work/ok.ldd" <<'PY' || fail "written rule"
import re, sys
def params(path):
    text = open(path).read()
    out = {}
    for block in re.findall(r"UserParameter Begin(.*?)UserParameter End", text, re.S):
        name = re.search(r'Name\s*=\s*"([^"]*)"', block).group(1)
        out[name] = re.search(r'Default\s*=\s*"([^"]*)"', block).group(1)
    desc = re.search(r'Description\s*=\s*"([^"]*)"', text).group(1)
    return desc, out
d0, p0 = params(sys.argv[1])
d1, p1 = params(sys.argv[2])
p0["NumberOfDivisions"] = "5"
assert (d0, p0) == (d1, p1), (d0, p0, d1, p1)
PY

# A composition whose items name rules outside the rule folder: selecting each shows the
# library's refusal and loads nothing when the dialogs show it. MAPCOMP_ICONS shrinks the ten rules' images to 48.
sed 's/^\(\tDataFile\t*= \)"map"/\1"bad"/' "$work/out/map.ksv" >"$work/out/bad.ksv"
printf '%s\n' 'map_box("Name =  \"../x\"",0.1,0.9,0.3,0.8,0,1,0,-1,-1,-1,0,1).' \
    'map_box("Name =  \"/etc/x\"",0.5,0.5,0.7,0.4,0,1,0,-1,-1,-1,0,1).' >"$work/out/bad"
MAPCOMP_ICONS=1 run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open
idle
annot-load $work/out/bad.ksv
annot-wait
map-show
idle
map-palette $category
annot-select 0
map-show
map-attr
annot-select 1
map-show
map-attr
exit
STEPS
entries=$(after "map-palette $category" | grep '^entry ')
[[ $(wc -l <<<"$entries") == 10 && $(awk '$3 != 48 || $4 != 48' <<<"$entries") == "" ]] ||
    fail "sizes with MAPCOMP_ICONS: $entries"
for n in 1 2; do
    shown=$(after "map-show" $((n + 1)))
    grep -q '^notice: Legend rule "\(\.\./x\|/etc/x\)" refused' <<<"$shown" ||
        fail "no refusal for item $n: $shown"
    has "$(after "map-attr" "$n")" "map-name: "
    [[ -z $(after "map-attr" "$n" | grep '^map-param: ') ]] || fail "rows of a refused rule"
done

# A rule dropped inside the selected plain rectangle makes it a map rectangle of the rule; Fit
# Grid puts it over the page contents (here the algorithm's extents), and with a polygon
# selected only warns. Page Relative turned off gives the item map coordinates of the same place.
# A new item below the view is removed again with the error shown.
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open
idle
annot-view
map-show
annot-objects add box 500100 5999900 500300 5999700
annot-objects add polygon 500400 5999900 500600 5999900 500500 5999700
annot-select 0
map-drop Grids/ENLineGrid canvas 150 300
annot-dump
map-attr
map-press show_grid
annot-dump
annot-select 1
map-press show_grid
annot-dump
map-drop Legends/ScaleBar canvas 630 240
map-press fast_preview
annot-dump
map-press page_relative
annot-dump
map-drop Legends/NorthArrow canvas 100 -300
annot-dump
exit
STEPS
# An item the canvas cannot show (on the page, below the view) is not kept.
grep -q '^notice: Internal error: "create_new_map_comp_object: the new item lies outside the view' \
    <<<"$(after "map-drop" 3)" || fail "an item outside the view: $(after "map-drop" 3)"
[[ $(after "annot-dump" 6) == "$(after "annot-dump" 5)" ]] || fail "the item outside the view was kept"
has "$(after "map-drop" 1)" "map-drop: objects 2 selected 10"
has "$(after "annot-dump" 1)" "dump: type 10 page 0 at 500100 5999900 box 500100 5999900 500300 5999700"
has "$(after "map-attr" 1)" 'map-attr: Name =  "Grids/ENLineGrid"\n'
has "$(after "annot-dump" 2)" "dump: type 10 page 0 at 500000 6000000 box 500000 6000000 500640 5999520"
grep -qF "notice: To fit a grid to the page contents, you should\n first select a single grid item" \
    <<<"$(after "map-press show_grid" 2)" || fail "Fit Grid on a polygon: $(after "map-press show_grid" 2)"
[[ $(after "annot-dump" 3) == "$(after "annot-dump" 2)" ]] || fail "Fit Grid on a polygon changed objects"
read -r pl pt pr pb < <(after "annot-view" | awk '/^view:/ { print $13, $14, $15, $16 }')
page=$(after "annot-dump" 4 | grep '^dump: type 10' | head -1)
map=$(after "annot-dump" 5 | grep '^dump: type 10' | head -1)
/usr/bin/python3 - "$page" "$map" "$pl" "$pt" "$pr" "$pb" <<'PY' || fail "page relative off: $page / $map"
import sys
assert sys.argv[1].split()[4] == "1" and sys.argv[2].split()[4] == "0", sys.argv[1:3]
p = list(map(float, sys.argv[1].split()[9:13]))
m = list(map(float, sys.argv[2].split()[9:13]))
pl, pt, pr, pb = map(float, sys.argv[3:7])
want = [pl + p[0] * (pr - pl), pb + p[1] * (pt - pb), pl + p[2] * (pr - pl), pb + p[3] * (pt - pb)]
assert all(abs(a - b) < 1e-4 for a, b in zip(m, want)), (m, want)  # 12 digits printed
PY

# The user's way: the chooser's entry dragged with the pointer onto the image window makes the
# item whose top-left corner lies 32 pixels left of and above the drop point.
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
annot-open
idle
map-show
idle
map-palette Legends
map-drag Legends/NorthArrow 300 300
annot-dump
exit
STEPS
has "$(after "map-drag")" "map-drag: objects 1"
dump=$(after "annot-dump" | grep '^dump: type 10 page 1')
/usr/bin/python3 - "$dump" "$pt" "$pb" <<'PY' || fail "dragged item: $dump"
import sys
f = sys.argv[1].split()
pt, pb = float(sys.argv[2]), float(sys.argv[3])
# Canvas pixel (268, 332) from the left and bottom: map 500268, 5999852 on the 1 m cells.
assert abs(float(f[9]) - 268 / 640) < 1e-9, f
assert abs(float(f[10]) - (5999520 + 332 - pb) / (pt - pb)) < 1e-9, f
PY
