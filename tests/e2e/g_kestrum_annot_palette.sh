#!/usr/bin/env bash
# The annotation tool palette on an algorithm over a UTM 55 raster: the view tools report "Zoom
# Mode" and switch the pointer mode, the selection and drawing tools set the tool, the spare
# entries warn, "Undo Last Delete" waits for a deletion, clones land a fortieth of the view
# away, "Object to Front/Back" restack the object list, and the palettes of a vector, a region
# and a coverage annotation differ exactly in the entries their kinds disable; a window without
# annotation greys every entry with the checker.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkapal.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# 64 x 48 cells of 10 m from (500000, 6000000), UTM 55, our header and an ENVI twin, and the
# algorithm over it.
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
alg("ramp")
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
start="window-at 0 0 640 480
open $work/ramp.alg
idle"

# The mode palette's tools, then a drawing tool.
run <<STEPS
$start
annot-open
idle
annot-palette mode 3
annot-state
annot-palette mode 6
annot-state
annot-palette mode 7
annot-state
annot-palette object 1
annot-state
annot-palette mode 4
annot-state
annot-palette mode 5
annot-state
annot-palette mode 9
annot-palette object 8
annot-state
exit
STEPS
n=1
for c in "3 0" "6 1" "7 3"; do
    read -r entry mode <<<"$c"
    out=$(after "annot-palette mode $entry")
    has "$out" "status: Annotation: Zoom Mode"
    out=$(after annot-state $n)
    grep -q "^tools: kind 0 class 3 object 5 saved [13] pointer $mode file -$" <<<"$out" ||
        fail "view tool $entry: $out"
    grep -q "^palette: mode $entry object -1 .* behaviour 0 " <<<"$out" || fail "entry $entry: $out"
    n=$((n + 1))
done
out=$(after annot-state 4)
has "$out" "tools: kind 0 class 4 object 2 saved 3 pointer 2 file -"
grep -q "^palette: mode -1 object 1 " <<<"$out" || fail "drawing tool: $out"
has "$(after "annot-palette mode 4")" "status: Annotation: Select/Edit Points Mode"
has "$(after annot-state 5)" "tools: kind 0 class 1 object 2 saved 1 pointer 2 file -"
grep -q "^palette: mode 4 object -1 .* behaviour 1 " <<<"$(after annot-state 5)" || fail "select"
has "$(after "annot-palette mode 5")" "status: Annotation: Select and Move/Resize Mode"
grep -q "^palette: mode 5 object -1 .* behaviour 3 " <<<"$(after annot-state 6)" || fail "reshape"
has "$(after "annot-palette mode 9")" "notice: This Functionality Not Yet Implemented"
has "$(after "annot-palette object 8")" "notice: No valid objects are currently selected for addition of vertices.\nPlease select an object then try again."
grep -q "^tools: kind 0 class 1 " <<<"$(after annot-state 7)" || fail "add points: $(after annot-state 7)"

# Objects: adding points narrows a selection to its first line; undo waits for a deletion and
# puts the object back; clones move by a fortieth of the algorithm's extents (16, -12);
# front and back restack the list (first to last), the object visited last ending outermost
# (the canvas keeps the moved objects in their order: after "back" it holds c's box second).
run <<STEPS
$start
annot-open
idle
annot-objects add box 500100 5999900 500200 5999800
annot-objects add poly 500300 5999700 500400 5999600 500450 5999650
annot-objects add box 500500 5999700 500600 5999600
annot-entries change
annot-select 0 1 2
annot-palette object 8
annot-state
annot-select 1
annot-palette change 0
annot-entries change
annot-dump
annot-palette change 2
annot-dump
annot-entries change
annot-select 0 2
annot-palette change 7
annot-dump
annot-palette change 8
annot-dump
annot-objects
annot-select 1
annot-palette change 5
annot-dump
annot-state
exit
STEPS
grep -q "^annot: .* selected 1 " <<<"$(after annot-state 1)" || fail "narrowed: $(after annot-state 1)"
has "$(after annot-state 1)" "tools: kind 0 class 5 object 9 saved 4 pointer 2 file -"
undo() { after annot-entries "$1" | awk '$2 == 2 { print $7 }'; }
[[ $(undo 1) == off && $(undo 2) == on && $(undo 3) == off ]] ||
    fail "undo entry: $(undo 1) $(undo 2) $(undo 3)"
has "$(after "annot-palette change 0")" "status: Annotation: Deleted 1 objects"
[[ $(after annot-dump 1 | wc -l) == 2 ]] || fail "delete: $(after annot-dump 1)"
a='dump: type 1 page 0 at 500100 5999900 box 500100 5999900 500200 5999800'
p='dump: type 0 page 0 at 500300 5999700 box 500300 5999700 500450 5999600 500300,5999700 500400,5999600 500450,5999650'
c='dump: type 1 page 0 at 500500 5999700 box 500500 5999700 500600 5999600'
[[ $(after annot-dump 2) == "$a"$'\n'"$p"$'\n'"$c" ]] || fail "undo: $(after annot-dump 2)"
[[ $(after annot-dump 3) == "$p"$'\n'"$a"$'\n'"$c" ]] || fail "front: $(after annot-dump 3)"
[[ $(after annot-dump 4) == "$c"$'\n'"$a"$'\n'"$p" ]] || fail "back: $(after annot-dump 4)"
has "$(after annot-dump 5)" "dump: type 1 page 0 at 500516 5999688 box 500516 5999688 500616 5999588"
[[ $(after annot-dump 5 | wc -l) == 4 ]] || fail "clone: $(after annot-dump 5)"
grep -q "^annot: .* objects 4 modified 1 .* selected 1 " <<<"$(after annot-state 2)" ||
    fail "clone selection: $(after annot-state 2)"

# The palettes of the three kinds, then the same palette on a window without annotation.
for kind in vector region arcinfo; do
    run <<STEPS
$start
annot-open $kind
idle
annot-grab "$work/$kind.ppm"
annot-entries mode
annot-entries object
annot-entries change
annot-entries special
window-at 660 0 300 300
open $work/ramp.alg
idle
annot-grab "$work/$kind-off.ppm"
exit
STEPS
    for p in mode object change special; do
        after "annot-entries $p" | sed "s/^entry: /$p /"
    done >"$work/$kind.entries"
done
/usr/bin/python3 - "$work" <<'PY' || fail "palette pictures"
import sys
w = sys.argv[1]
def ppm(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    width, height = int(parts[1]), int(parts[2])
    return width, height, parts[4]
def entries(kind):
    out = {}
    for line in open(f"{w}/{kind}.entries"):
        p, i, x, y, ew, eh, on = line.split()
        out[(p, int(i))] = (int(x), int(y), int(ew), int(eh), on)
    return out
def pixels(img, r):
    width, height, data = img
    x, y, ew, eh = r[:4]
    top = height - (y + eh)
    return [data[3 * ((top + j) * width + x + i):3 * ((top + j) * width + x + i) + 3]
            for j in range(eh) for i in range(ew)]
names = {"object": ["text", "rectangle", "oval", "polygon", "poly line", "point", "map rectangle",
                    "map polygon", "add points"],
         "change": ["delete", "delete point", "undo", "merge", "split", "clone", "align",
                    "front", "back"],
         "special": ["extents", "attributes", "information", "traverse", "scattergram", "help"]}
def differing(a, b):
    ia, ib = ppm(f"{w}/{a}.ppm"), ppm(f"{w}/{b}.ppm")
    ea = entries(a)
    return sorted(names.get(p, [str(i)] * 10)[i] for (p, i), r in ea.items()
                  if pixels(ia, r) != pixels(ib, r))
ok = True
want = {("vector", "region"): ["map polygon", "map rectangle", "oval", "point", "poly line", "text",
                               "front", "back", "undo"],
        ("vector", "arcinfo"): ["map polygon", "map rectangle", "oval", "text", "front", "back",
                                "scattergram"]}
for (a, b), names_ in want.items():
    got = differing(a, b)
    if got != sorted(names_):
        print(f"{a} / {b}: entries differing {got}, not {sorted(names_)}")
        ok = False
# Disabled: every entry carries the checker's painted pixels ((x + y) odd from its bottom-left).
for kind in ("vector", "region", "arcinfo"):
    img = ppm(f"{w}/{kind}-off.ppm")
    on = ppm(f"{w}/{kind}.ppm")
    for key, r in entries(kind).items():
        x, y, ew, eh = r[:4]
        px = pixels(img, r)
        painted = [px[j * ew + i] for j in range(eh) for i in range(ew) if (i + eh - 1 - j) % 2]
        if any(p != b"\xc0\xc0\xc0" for p in painted):
            print(f"{kind}: entry {key} not greyed")
            ok = False
        before = pixels(on, r)
        if [before[j * ew + i] for j in range(eh) for i in range(ew) if (i + eh - 1 - j) % 2] == painted:
            print(f"{kind}: entry {key} looked greyed while enabled")
            ok = False
sys.exit(0 if ok else 1)
PY
echo "PASS"
