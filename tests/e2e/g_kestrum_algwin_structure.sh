#!/usr/bin/env bash
# The algorithm window's structure commands on a two-surface algorithm over a 3-band dataset,
# writing the algorithm after each: add a Red layer; duplicate a surface with Z scale 1 and Z
# offset 0 (the copy lies 2 lower) and one without a Z scale (the copy's offset stays unset);
# drag the only layer of a surface onto another surface and answer Yes; copy three layers and
# paste them at a fourth; retype a "Red Layer" as Green; cut a layer. Each written algorithm reads
# and writes back byte for byte, and its surfaces equal those of a hand-written expected
# algorithm read and written the same way; the announcements and the tree follow each step.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkalgst.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$KESTRUM_TEST_DATA"/ksmde/rgb "$KESTRUM_TEST_DATA"/ksmde/rgb.kss \
    "$KESTRUM_TEST_DATA"/algwin/structure.alg "$work/"

# The expected algorithms, surface by surface, each layer by type and description in file order
# ("new" is the default layer of the type that the window adds).
/usr/bin/python3 - "$work" <<'PY'
import sys
w = sys.argv[1]
def layer(t, d):
    if d == "new":
        return ('\t\tStream Begin\n\t\t\tTurnedOff\t= Yes\n\t\t\tType\t= %s\n' % t +
                '\t\t\tDescription\t= "%s Layer"\n' % t +
                '\t\t\tSunAzimuth\t= 45:0:0\n\t\t\tSunAngle\t= 45:0:0\n'
                '\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n'
                '\t\t\tFormula Begin\n\t\t\t\tDescription\t= "Default Formula"\n'
                '\t\t\t\tFormula\t= "INPUT1"\n\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n'
                '\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n'
                '\t\t\tTransform Begin\n\t\t\t\tType\t= Linear\n\t\t\t\tMinimumInputValue\t= 0\n'
                '\t\t\t\tMaximumInputValue\t= 255\n\t\t\t\tMinimumOutputValue\t= 0\n'
                '\t\t\t\tMaximumOutputValue\t= 255\n\t\t\t\tLinearDef Begin\n'
                '\t\t\t\t\tNumberOfPoints\t= 2\n\t\t\t\t\tPoints\t= {0 0 1 1}\n'
                '\t\t\t\tLinearDef End\n\t\t\tTransform End\n\t\tStream End\n')
    return ('\t\tStream Begin\n\t\t\tType\t= %s\n\t\t\tDescription\t= "%s"\n'
            '\t\t\tDataset\t= "rgb.kss"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n'
            '\t\t\tStreamInput End\n\t\t\tFormula Begin\n\t\t\t\tFormula\t= "I1"\n'
            '\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= 1\n'
            '\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\tStream End\n') % (t, d)
def surface(name, z, layers):
    zs = '\t\tZScale\t= %s\n\t\tZOffset\t= %s\n' % z if z else ''
    return ('\tSurface Begin\n\t\tName\t= "%s"\n\t\tColorMode\t= RGB\n'
            '\t\tLookupTable\t= "pseudocolor"\n' % name + zs +
            "".join(layer(t, d) for t, d in layers) + '\tSurface End\n')
head = ('Algorithm Begin\n\tVersion\t= "7.1"\n\tName\t= "structure"\n\tCoordinateSpace Begin\n'
        '\t\tDatum\t= "RAW"\n\t\tProjection\t= "RAW"\n\t\tCoordinateType\t= RAW\n'
        '\tCoordinateSpace End\n\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n'
        '\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tMetersX\t= 320\n'
        '\t\tMetersY\t= 256\n\tBottomRightCorner End\n')
ONE = [("Intensity", "D"), ("Blue", "C"), ("Green", "B"), ("Red", "A")]
TWO = [("Red", "E")]
one1 = [("Red", "new")] + ONE
steps = {
    1: [("one", None, one1), ("two", ("1", "0"), TWO)],
    2: [("one", None, one1), ("one", None, one1), ("two", ("1", "0"), TWO),
        ("two", ("1", "-2"), TWO)],
    3: [("one", None, one1 + TWO), ("one", None, one1), ("two", ("1", "0"), TWO)],
}
pasted = [("Red", "new"), ("Blue", "C"), ("Green", "B"), ("Red", "A")] + ONE + TWO
steps[4] = [("one", None, pasted), ("one", None, one1), ("two", ("1", "0"), TWO)]
retyped = [("Green", "new")] + pasted[1:]
steps[5] = [("one", None, retyped), ("one", None, one1), ("two", ("1", "0"), TWO)]
steps[6] = [("one", None, retyped[:-1]), ("one", None, one1), ("two", ("1", "0"), TWO)]
for n, surfaces in steps.items():
    text = head + "".join(surface(*s) for s in surfaces) + 'Algorithm End\n'
    open("%s/expected%d.alg" % (w, n), "w").write(text)
PY

{
    echo "window-at 0 0 320 256"
    echo "open $work/structure.alg"
    echo "idle"
    echo "cb edit_alg_cb"
    echo "# add"
    echo "alg-cmd new_red"
    echo "alg-tree"
    echo "alg-write $work/written1.alg"
    echo "# duplicate"
    echo "alg-select 6"
    echo "alg-cmd alg_toolbar_duplicate"
    echo "alg-select 0"
    echo "alg-cmd alg_toolbar_duplicate"
    echo "alg-tree"
    echo "alg-write $work/written2.alg"
    echo "# drag"
    echo "alg-expand 13"
    echo "alg-drop 14 1 lower yes"
    echo "alg-write $work/written3.alg"
    echo "# paste"
    echo "alg-select 2 3 4"
    echo "alg-cmd alg_toolbar_copy"
    echo "alg-select 5"
    echo "alg-cmd alg_toolbar_paste"
    echo "alg-tree"
    echo "alg-write $work/written4.alg"
    echo "# retype"
    echo "alg-select 9"
    echo "alg-cmd algtree_green"
    echo "alg-tree"
    echo "alg-write $work/written5.alg"
    echo "# cut"
    echo "alg-select 1"
    echo "alg-cmd alg_toolbar_cut"
    echo "alg-tree"
    echo "alg-write $work/written6.alg"
    echo "# layer-duplicate"
    echo "alg-select 1"
    echo "alg-cmd alg_toolbar_duplicate"
    echo "# read-back"
    for n in 1 2 3 4 5 6; do
        echo "alg-rw \"$work/written$n.alg\" \"$work/again$n.alg\""
        echo "alg-rw \"$work/expected$n.alg\" \"$work/expected$n.rw.alg\""
    done
} >"$work/steps.txt"
"$probe" <"$work/steps.txt" >"$work/out.txt" 2>"$work/err.txt" ||
    fail "probe: $(err_report "$work/err.txt")"
out="$work/out.txt"
part() { awk -v p="step: # $1" '$0 == p {on = 1; next} /^step: # / {on = 0} on' "$out"; }
has() { part "$1" | grep -qxF -- "$2" || fail "$1: no line \"$2\""; }
# The edits' announcements of a part, in order, on one line. The image window's own (its
# processing started and done, its extents) come whenever its worker gets there and stay out.
flags() {
    part "$1" | sed -n 's/^notify: \(0x[0-9a-f]*\) .*/\1/p' | grep -Ev '^0x(4|8|40)$' | tr '\n' ' '
}

# The surfaces of an algorithm file: from the first surface on (the page and the date stay out).
surfaces() { sed -n '/^\tSurface Begin/,$p' "$1"; }
# An algorithm file less its date and its name (a written algorithm takes its file's name).
body() { grep -Pv '^\t(LastUpdated|Name)\t' "$1"; }
for n in 1 2 3 4 5 6; do
    cmp -s <(body "$work/written$n.alg") <(body "$work/again$n.alg") ||
        fail "step $n: written algorithm does not read back byte for byte"
    diff <(surfaces "$work/written$n.alg") <(surfaces "$work/expected$n.rw.alg") >"$work/diff$n" ||
        fail "step $n: surfaces differ from the expected ones: $(head -20 "$work/diff$n")"
done

has add "tree: 5 L Red Layer [arrow] [selected] [off] [last]"
[[ $(flags duplicate) == *"0x800 0x20 "*"0x800 0x20 "* ]] || fail "duplicate surface: $(flags duplicate)"
has drag "question: If you move the last layer in this surface to another surface, the current surface will be deleted.\n\nDo you want to move the layer and delete this surface?\n"
has drag "notify: 0x10 refresh"
for row in "tree: 5 L D" "tree: 6 L A [arrow] [selected] [mark]" "tree: 7 L B" "tree: 8 L C"; do
    has paste "$row"
done
has retype "tree: 9 L Green Layer [arrow] [selected] [off] [last] [mark]"
[[ $(flags cut) == "0x2000 0x2000 0x1000 " ]] || fail "cut: $(flags cut)"
# Duplicating a layer announces the current layer, then the surface.
[[ $(flags layer-duplicate) == "0x2000 0x2000 0x1000 " ]] || fail "duplicate layer: $(flags layer-duplicate)"
# The clipboard in a fresh process: a first copy of nothing leaves it empty; two surfaces pasted
# follow the current surface, the second last and current; a layer pasted twice gives two copies;
# a paste at rows of two surfaces is refused.
"$probe" >"$work/clip.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/structure.alg
idle
cb edit_alg_cb
# empty-copy
alg-select
alg-cmd alg_toolbar_copy
alg-select 1
alg-cmd alg_toolbar_paste
# surfaces
alg-select 0 5
alg-cmd alg_toolbar_copy
alg-select 0
alg-cmd alg_toolbar_paste
alg-tree
# twice
alg-select 2
alg-cmd alg_toolbar_copy
alg-select 1
alg-cmd alg_toolbar_paste
alg-cmd alg_toolbar_paste
alg-tree
# across
alg-select 1 9
alg-cmd alg_toolbar_paste
alg-tree
STEPS
out="$work/clip.txt"
tree() { part "$1" | awk '/^tree-height/ {t = ""; next} /^tree: / {t = t $0 "\n"} END {printf "%s", t}'; }
has empty-copy 'notice: Nothing selected to copy.\n'
has empty-copy 'notice: Nothing to Paste.\n'
[[ $(tree surfaces | grep ' S ' | tr '\n' ,) == "tree: 0 S [RGB]: one,tree: 5 S [RGB]: one,tree: 10 S [RGB]: two [selected],tree: 11 S [RGB]: two," ]] ||
    fail "surfaces: $(tree surfaces)"
[[ $(tree twice | sed -n 's/^tree: [1-5] L //p' | tr '\n' ,) == "A,B,B [arrow] [selected] [mark],B,C," ]] ||
    fail "twice: $(tree twice)"
has across 'notice: Select a single layer or surface to set paste location.\n'
[[ $(tree across | sed 's/ \[[a-z]*\]//g') == "$(tree twice | sed 's/ \[[a-z]*\]//g')" ]] ||
    fail "across: the paste went ahead: $(tree across)"
echo OK
