#!/usr/bin/env bash
# Opening annotation on a window: an algorithm over a UTM 55 raster without an annotation layer
# gains one vector annotation layer after the raster layer, and the page-mode warning appears
# once; the information dialog shows the new unsaved vector file; opening again adds none and
# the written algorithm only differs by that layer; a 3-D perspective view is refused and keeps
# its algorithm; existing layers are taken as they stand
# (an unnamed edit program drawn by ksmps_ksvec, an unknown drawing program as kind -1); the
# process diagram's annotate button opens annotation on its layer, or says it is being edited.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkaopen.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# 64 x 48 cells of 10 m from (500000, 6000000), UTM 55, our header and an ENVI twin; the
# algorithm with one pseudo-colour layer, and the same with given link layers after it.
PYTHONPATH="$(dirname "$0")" /usr/bin/python3 - "$work" <<'PY'
import struct, sys
from annot_fixture import ramp_alg
w = sys.argv[1]
with open(f"{w}/ramp", "wb") as f:
    for y in range(48):
        f.write(struct.pack("<64f", *[3 * x + 0.25 * y for x in range(64)]))
open(f"{w}/ramp.hdr", "w").write(
    "ENVI\nsamples = 64\nlines = 48\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
    "data type = 4\ninterleave = bsq\nbyte order = 0\n"
    "map info = {UTM, 1, 1, 500000, 6000000, 10, 10, 55, North, WGS-84}\n")
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
         '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')
open(f"{w}/ramp.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
    '\tByteOrder\t= LSBFirst\n' + space + '\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n'
    '\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n'
    '\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n\t\tRegistrationCoord Begin\n'
    '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n'
    '\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n')
def alg(name, links=""):
    ramp_alg(w, name, space, links)
def link(description, program, edit=None):
    return ('\t\tStream Begin\n\t\t\tType\t= DynamicLink\n\t\t\tDescription\t= "%s"\n'
            '\t\t\tDataset\t= "%s/notes.ksv"\n\t\t\tFilterProgramName\t= "%s"\n%s'
            '\t\tStream End\n') % (description, w, program,
                                   '\t\t\tEditProgram\t= "%s"\n' % edit if edit else '')
# An empty vector file for the existing layers.
open(f"{w}/notes", "w").close()
open(f"{w}/notes.ksv", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tName\t= "notes.ksv"\n\tDataSetType\t= None\n'
    '\tDataType\t= Vector\n\tByteOrder\t= LSBFirst\n' + space + '\tVectorInfo Begin\n'
    '\t\tType\t= KSVEC\n\t\tFileFormat\t= ASCII\n\t\tExtents Begin\n\t\t\tTopLeftCorner Begin\n'
    '\t\t\t\tEastings\t= 500000\n\t\t\t\tNorthings\t= 6000000\n\t\t\tTopLeftCorner End\n'
    '\t\t\tBottomRightCorner Begin\n\t\t\t\tEastings\t= 500640\n\t\t\t\tNorthings\t= 5999520\n'
    '\t\t\tBottomRightCorner End\n\t\tExtents End\n\tVectorInfo End\nDatasetHeader End\n')
alg("ramp")
alg("unnamed", link("Notes", "ksmps_ksvec"))
alg("other", link("Other", "ksmps_other", "KSM_VEC"))
alg("edited", link("Notes", "ksmps_ksvec", "ksm_vec"))
PY

after() { # the lines printed by the n-th step that starts with $1
    awk -v s="step: $1" -v n="${2:-1}" '
        index($0, "step: ") == 1 { on = (index($0, s) == 1) ? (++k == n) : 0; next }
        on' "$work/out.txt"
}
has() { grep -qxF -- "$2" <<<"$1" || fail "expected '$2' in:
$1"; }
run() {
    "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"
}

run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
alg-write $work/before.alg
annot-open
idle
annot-state
annot-info open 1
annot-layers
alg-write $work/after.alg
annot-open
idle
annot-state
annot-layers
alg-write $work/again.alg
exit
STEPS
warning='Warning: The Algorithm for this window is in the default mode:-\n"Fixed Page: Extents from Zoom"\n\nAnnotation is not recommended in this mode. This is because the page size varies with the current zoom extents, this can effect line thickness and text size. The result is that some objects may change in appearance as the user changes the current zoom extents.\n\nYou can change the current page mode to a more suitable one via the Page Setup window.'
has "$(after annot-open 1)" "notice: $warning"
[[ $(grep -cxF "notice: $warning" "$work/out.txt") == 1 ]] || fail "page-mode warning not once"
has "$(after annot-state 1)" "tools: kind 0 class 1 object 5 saved 1 pointer 2 file -"
for text in "annot_info_filename = Not yet saved" "annot_info_type = Vector File" \
    "annot_info_mode = Select and edit points mode"; do
    has "$(after "annot-info open")" "info: $text"
done
expected="layer: 8 -|-|-|$work/ramp.kss"$'\nlayer: 12 Annotation Layer|ksmps_ksvec|ksm_vec|- current'
for n in 1 2; do
    [[ $(after annot-layers $n) == "$expected" ]] || fail "layers $n: $(after annot-layers $n)"
done
# The layer has no file yet, so the written algorithm stays as it was (but for its time).
same() { cmp -s <(grep -v LastUpdated "$1") <(grep -v LastUpdated "$2"); }
same "$work/before.alg" "$work/after.alg" || fail "the written algorithm changed"
same "$work/after.alg" "$work/again.alg" || fail "second opening changed the algorithm"
grep -q "^annot: kind 0 .* layer Annotation Layer .* current yes " <<<"$(after annot-state 2)" ||
    fail "second opening: $(after annot-state 2)"

# 3-D perspective: the refusal, no state and no layer.
run <<STEPS
window-at 0 0 640 480
open $work/ramp.alg
idle
d3 mode 2
annot-open
annot-state
annot-layers
exit
STEPS
has "$(after annot-open)" "notice: You cannot open the Map Composition system while you are viewing your data in 3D Perspective or Flythrough.\n\nChoose Normal or Page Layout from the View menu before attempting to annotate your map."
has "$(after annot-state)" "annot: closed"
[[ $(after annot-layers) == "layer: 8 -|-|-|$work/ramp.kss current" ]] || fail "3-D: $(after annot-layers)"

# Layers that exist, the current one (path "1") or found among the layers ("-"): an unnamed
# edit program over ksmps_ksvec is kind 0, case-blind "KSM_VEC" over an unknown program kind -1
# when current and keeps the kind when found; each keeps its file and no layer is added.
# Once the window has drawn, the layer's file is loaded and its ".ksv" makes the state a vector
# file's (kind 0) whatever the layer's program.
for c in "unnamed 1 0 Notes" "other 1 0 Other" "other - 0 Other"; do
    read -r name index kind description <<<"$c"
    run <<STEPS
window-at 0 0 640 480
open $work/$name.alg
idle
$([[ $index == - ]] || echo "annot-layer $index")
annot-open
idle
annot-state
annot-layers
exit
STEPS
    grep -q "^annot: kind $kind .* layer $description " <<<"$(after annot-state)" ||
        fail "$c: $(after annot-state)"
    has "$(after annot-state)" "tools: kind $kind class 1 object 5 saved 1 pointer 2 file $work/notes.ksv"
    [[ $(after annot-layers | wc -l) == 2 ]] || fail "$c: $(after annot-layers)"
    has "$(after annot-layers)" "layer: 12 $description|$( [[ $name == unnamed ]] && echo ksmps_ksvec || echo ksmps_other)|$( [[ $name == unnamed ]] && echo - || echo KSM_VEC)|$work/notes.ksv current"
    ! grep -qF "notice: $warning" "$work/out.txt" || fail "$c: warning with a layer file"
done
# The process diagram's annotate button (the link row's third button) on a ksm_vec layer: the
# layer becomes current and annotation opens on it; pressed again while it is being edited, the
# warning and nothing more.
run <<STEPS
window-at 0 0 640 480
open $work/edited.alg
idle
diagram
diagram press 2
idle
annot-state
annot-layers
diagram press 2
idle
exit
STEPS
grep -q "^annot: kind 0 .* layer Notes .* current yes " <<<"$(after annot-state)" ||
    fail "diagram annotate: $(after annot-state)"
has "$(after annot-layers)" "layer: 12 Notes|ksmps_ksvec|ksm_vec|$work/notes.ksv current"
[[ $(after "diagram press 2" 1 | grep -c '^notice') == 0 ]] || fail "first press: notice"
has "$(after "diagram press 2" 2)" "notice: This layer is currently being edited by the map composition system."
echo "PASS"
