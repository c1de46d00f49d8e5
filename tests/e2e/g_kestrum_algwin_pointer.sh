#!/usr/bin/env bash
# The algorithm tree under the pointer, through the window system: clicks make rows current and
# keep the selection to one kind of row, Shift extends it, the expansion box and a double click on
# the surface icon fold a surface, a click on the label of a selected row renames it in place
# (stored on Return, dropped by a change of the layers), the right button's menus retype layers
# and recolour surfaces, dragging rows moves layers and surfaces with the drop cursors, and the
# dynamic-link menu adds link layers as its entries describe them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkalgptr.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$KESTRUM_TEST_DATA"/ksmde/rgb "$KESTRUM_TEST_DATA"/ksmde/rgb.kss \
    "$KESTRUM_TEST_DATA"/algwin/structure.alg "$work/"

# structure.alg: surface "one" shows A, B, C, D (rows 1 to 4), surface "two" (row 5) holds E.
"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/structure.alg
idle
cb edit_alg_cb
# current
alg-click 2 30
# layer-kind
alg-click 0 100 left ctrl
# extend
alg-click 1 30
alg-click 3 30 left shift
# surface-kind
alg-click 0 100
alg-click 2 100 left ctrl
# rename-layer
alg-click 2 30
alg-click 2 100
alg-rename Renamed
# rename-surface
alg-click 5 100
alg-click 5 100
alg-rename Second
# discard
alg-click 3 30
alg-click 3 100
alg-cmd algtree_green
# right
alg-click 1 30
alg-click 2 30 left ctrl
alg-click 4 30 right
alg-popup
# retype
alg-click 3 30
alg-click 3 30 right
alg-popup 4
# recolour
alg-click 5 30 right
alg-popup 5
# box
alg-click 0 10
# icon
alg-click 0 40 double
# label
alg-click 5 100
alg-click 5 100 double
# drag-upper
alg-drag 1 4 upper
# drag-lower
alg-drag 1 3 lower
# drag-self
alg-drag 2 2 upper
# drag-surface
alg-drag 0 5 lower
# written
alg-write $work/moved.alg
STEPS
# The dynamic-link layers on the algorithm as it stands in its file.
"$probe" >>"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/structure.alg
idle
cb edit_alg_cb
# links
alg-click 1 30
alg-link Vector file
alg-link Regions outlined
alg-link Image grid
alg-write $work/links.alg
STEPS
out="$work/out.txt"
part() { awk -v p="step: # $1" '$0 == p {on = 1; next} /^step: # / {on = 0} on' "$out"; }
# The tree as the last print of a part shows it, one row a line without the row height.
tree() { part "$1" | awk '/^tree-height/ {t = ""; next} /^tree: / {t = t $0 "\n"} END {printf "%s", t}'; }
has() { part "$1" | grep -qxF -- "$2" || fail "$1: no line \"$2\""; }
# A row as the last print of the tree in a part shows it.
shows() { tree "$1" | grep -qxF -- "$2" || fail "$1: the tree has no row \"$2\": $(tree "$1")"; }
rows() { tree "$1" | diff - <(printf '%s\n' "${@:2}") >"$work/d" || fail "$1: $(cat "$work/d")"; }

rows current "tree: 0 S [RGB]: one" "tree: 1 L A" "tree: 2 L B [arrow] [selected] [mark]" \
    "tree: 3 L C" "tree: 4 L D [last]" "tree: 5 S [RGB]: two"
# A layer alone decides: a surface row never joins it; a surface alone keeps layers out.
shows layer-kind "tree: 2 L B [arrow] [selected] [mark]"
shows layer-kind "tree: 0 S [RGB]: one"
for r in "tree: 1 L A [selected] [mark]" "tree: 2 L B [selected] [mark]" \
    "tree: 3 L C [arrow] [selected] [mark]"; do shows extend "$r"; done
shows surface-kind "tree: 0 S [RGB]: one [selected]"
shows surface-kind "tree: 2 L B [arrow]"
# Renaming: the editor over the label of a layer (69 right of the row, 113 wide) and of a surface
# (53 right, 129 wide), 4 pixels lower than the row.
has rename-layer 'editor: "B" at 79 113 21'
has rename-layer "tree: 2 L Renamed [arrow] [selected] [mark]"
has rename-layer "editor: none"
has rename-surface 'editor: "two" at 63 129 21'
has rename-surface "tree: 5 S [RGB]: Second [selected]"
has discard 'editor: "C" at 79 113 21'
grep -q 'Description	= "C"' "$work/moved.alg" || fail "discard: the rename was stored"
has discard "editor: none"
# The right button adds a layer to a selection of two and makes it current; the type toggles
# are disabled then.
has right "tree: 4 L D [arrow] [selected] [last] [mark]"
has right "tree: 1 L A [selected] [mark]"
has right "popup: 4 Red Layer [off] [disabled]"
has right "popup: 14 Properties"
# Alone, the current layer's type is on; choosing Red retypes it.
has retype "popup: 3 Pseudo Layer [off]"
has retype "popup: 5 Green Layer [on]"
has recolour "popup: 4 Red Green Blue [on]"
has recolour "notify: 0x1000 refresh"
# Folding: a click on the box, a double click on the surface icon; a double click on the label
# renames instead.
rows box "tree: 0 S [RGB]: one [selected]" "tree: 1 S [HSI]: Second"
tree icon | grep -qxF "tree: 0 S [RGB]: one [selected]" || fail "icon: $(tree icon)"
[[ $(tree icon | wc -l) == 6 ]] || fail "icon: the surface did not unfold: $(tree icon)"
has label 'editor: "Second" at 63 129 21'
[[ $(tree label | wc -l) == 6 ]] || fail "label: a double click on the label folded"
# Dragging: A onto D's upper half goes above D; B onto the lower half of A goes below it; a row
# dropped on itself stays; surface "one" dropped on "Second" follows it. GoodDrop (hot spot 1,30)
# over the rows, BadDrop (16,16) outside, the cursor before the drag after the drop.
rows drag-upper "tree: 0 S [RGB]: one" "tree: 1 L Renamed" "tree: 2 L C" \
    "tree: 3 L A [arrow] [mark]" "tree: 4 L D [last]" "tree: 5 S [HSI]: Second"
has drag-upper "drag-cursor: over the rows 1,30"
has drag-upper "drag-cursor: outside 16,16"
has drag-upper "drag-cursor: restored"
rows drag-lower "tree: 0 S [RGB]: one" "tree: 1 L C" "tree: 2 L A" \
    "tree: 3 L Renamed [arrow] [mark]" "tree: 4 L D [last]" "tree: 5 S [HSI]: Second"
[[ $(tree drag-self | sed 's/ \[[a-z]*\]//g') == "$(tree drag-lower | sed 's/ \[[a-z]*\]//g')" ]] ||
    fail "drag-self: $(tree drag-self)"
rows drag-surface "tree: 0 S [HSI]: Second" "tree: 1 S [RGB]: one" "tree: 2 L C [mark]" \
    "tree: 3 L A [arrow] [selected] [mark]" "tree: 4 L Renamed [mark]" "tree: 5 L D [last] [mark]"
# The written algorithm: surfaces in the new order, layers in list order (first layer first),
# the retyped layers with their new types.
[[ $(grep -Po '^\t\tName\t+= "\K[^"]*' "$work/moved.alg" | tr '\n' ' ') == "Second one " ]] ||
    fail "written: surfaces $(grep -P '^\t\tName' "$work/moved.alg")"
layers=$(awk '/^\tSurface Begin/ {s++} s == 2' "$work/moved.alg" |
    grep -Po '^\t\t\t(Type|Description)\t+= "?\K[^"]*' | tr '\n' ' ')
[[ $layers == "Intensity D Green Renamed Red A Red C " ]] || fail "written: layers of one: $layers"
[[ $(grep -P '^\t\tColorMode' "$work/moved.alg" | tr -d '\t\n') == "ColorMode= HSIColorMode= RGB" ]] ||
    fail "written: the recoloured surface"
# Dynamic links: a ".ksv $\$ALG" vector link (editable, by ksm_vec) and a ".kss" region link wait
# turned off for their file; a "\$\$ALG" grid is loaded at once.
has links "tree: 2 L Vector file [off]"
has links "tree: 3 L Regions outlined [off]"
has links "tree: 4 L Image grid [arrow] [selected] [mark]"
/usr/bin/python3 - "$work/links.alg" <<'PY' || fail "links: the written link layers differ"
import re, sys
text = open(sys.argv[1]).read()
layers = re.findall(r"\t\tStream Begin\n(.*?)\t\tStream End", text, re.S)
def fields(name):
    for l in layers:
        if '\tDescription\t= "%s"' % name in l:
            return dict(re.findall(r"^\t\t\t(\w+)\t+= (.*)$", l, re.M))
    sys.exit("no layer %s" % name)
region, grid = fields("Regions outlined"), fields("Image grid")
want = {"Type": "DynamicLink", "MenuButtonDescription": '"Regions outlined"',
        "FilterProgramName": '"ksmps_region_outline"', "LinkType": "TrueColour",
        "FileExtent": '".kss"', "InitialisationProgram": '"ksminit_kss"', "CanEdit": "No",
        "TurnedOff": "Yes"}
bad = {k: region.get(k) for k, v in want.items() if region.get(k) != v}
want = {"FilterProgramName": '"ksmps_image_grid"', "LinkType": "Monocolour",
        "FileExtent": '"$$ALG"', "Dataset": '"$$ALG"'}
bad.update({"grid " + k: grid.get(k) for k, v in want.items() if grid.get(k) != v})
if "TurnedOff" in grid or "InitialisationProgram" in grid:
    bad["grid"] = "turned off or with an initialisation program"
if bad:
    sys.exit(str(bad))
PY
echo OK
