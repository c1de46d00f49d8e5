#!/usr/bin/env bash
# The traverse window on a 3-band Float32 ramp over UTM 55: a line along the centre of a row,
# from the first cell centre to the last, saved at 50 points with the band list "2-3,1", gives
# the five header lines and, on each row, the values GDAL reads at its position for bands 2, 3
# and 1; a reversed range falls back to band 1; fewer than 2 points are refused; a box selected
# with the line is passed over; a selected ARC/INFO arc gives the line's traverse; the graph of values whose range is a few units of their last
# place is drawn.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gktrav.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# 50 x 10 cells of 10 m from (500000, 6000000), band b holding 1000 b + 3 x + 0.25 y, stored
# band-interleaved by line, with our header and an ENVI twin for GDAL.
/usr/bin/python3 - "$work" <<'PY'
import struct, sys
w = sys.argv[1]
with open(f"{w}/ramp3", "wb") as f:
    for y in range(10):
        for b in range(1, 4):
            f.write(struct.pack("<50f", *[1000 * b + 3 * x + 0.25 * y for x in range(50)]))
open(f"{w}/ramp3.hdr", "w").write(
    "ENVI\nsamples = 50\nlines = 10\nbands = 3\nheader offset = 0\nfile type = ENVI Standard\n"
    "data type = 4\ninterleave = bil\nbyte order = 0\n"
    "map info = {UTM, 1, 1, 500000, 6000000, 10, 10, 55, North, WGS-84}\n")
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
         '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')
open(f"{w}/ramp3.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
    '\tByteOrder\t= LSBFirst\n' + space + '\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n'
    '\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n'
    '\t\tNrOfLines\t= 10\n\t\tNrOfCellsPerLine\t= 50\n\t\tRegistrationCoord Begin\n'
    '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n'
    '\t\tNrOfBands\t= 3\n\tRasterInfo End\nDatasetHeader End\n')
open(f"{w}/ramp3.alg", "w").write(
    'Algorithm Begin\n\tVersion\t= "7.1"\n\tName\t= "ramp3"\n' + space +
    '\tTopLeftCorner Begin\n\t\tEastings\t= 500000\n\t\tNorthings\t= 6000000\n'
    '\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= 500500\n'
    '\t\tNorthings\t= 5999900\n\tBottomRightCorner End\n\tOutputWidth\t= 500\n'
    '\tSurface Begin\n\t\tName\t= "ramp3"\n\t\tColorMode\t= PSEUDO\n\t\tStream Begin\n'
    '\t\t\tType\t= Pseudo\n\t\t\tDataset\t= "ramp3.kss"\n\t\t\tStreamInput Begin\n'
    '\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n'
    '\t\t\t\tFormula\t= "I1"\n\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n'
    '\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n'
    '\t\tStream End\n\tSurface End\nAlgorithm End\n')
PY

# Row 2's centre line, from the first cell centre to the last.
"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 500 100
open $work/ramp3.alg
idle
cb extract_traverse_cb
traverse-line 500005 5999975 500495 5999975
bands 2-3,1
press traverse_save
field points_text 50
press save_trav_button
chooser-ok $work/ramp3_traverse.txt
field points_text 1
text trav_save_dialog points_text
bands 5-2
press save_trav_button
chooser-ok $work/reversed.txt
STEPS
out="$work/ramp3_traverse.txt"
[[ -f $out ]] || fail "no traverse file: $(grep -E '^(notice|no )' "$work/out.txt")"
expected_head="#
# Traverse from dataset    : $work/ramp3.kss
# Number of traverse points: 50
#
#     X location       Y location       Value 0       Value 1       Value 2"
[[ $(head -5 "$out") == "$expected_head" ]] || fail "header: $(head -5 "$out")"
[[ $(wc -l <"$out") == 55 ]] || fail "$(wc -l <"$out") lines"
grep -qxF "notice: The traverse has been saved to :\\n$out\\n" "$work/out.txt" ||
    fail "no saved notice: $(grep '^notice' "$work/out.txt")"
# GDAL's values at every row's position, bands 2, 3 and 1, in one run.
tail -n +6 "$out" | cut -d' ' -f1,2 |
    gdallocationinfo -valonly -geoloc -b 2 -b 3 -b 1 "$work/ramp3" >"$work/gdal.txt"
/usr/bin/python3 - "$out" "$work/gdal.txt" <<'PY' || fail "values differ from GDAL's"
import sys
rows = [l.split() for l in open(sys.argv[1]) if not l.startswith("#")]
gdal = [float(v) for v in open(sys.argv[2]).read().split()]
if len(gdal) != 3 * len(rows):
    sys.exit(f"{len(gdal)} values from GDAL for {len(rows)} rows")
for i, r in enumerate(rows):
    ours = [float(v) for v in r[2:]]
    theirs = gdal[3 * i:3 * i + 3]
    if any(abs(a - b) > 1e-9 for a, b in zip(ours, theirs)):
        sys.exit(f"row {i} at {r[0]} {r[1]}: {ours}, GDAL {theirs}")
PY
# Fewer than 2 points become 2.
grep -qxF 'text: points_text = 2' "$work/out.txt" || fail "points: $(grep '^text' "$work/out.txt")"
# A reversed range: band 1 alone.
[[ $(sed -n 5p "$work/reversed.txt") == "#     X location       Y location       Value 0" ]] ||
    fail "reversed range: $(sed -n 5p "$work/reversed.txt")"
read -r x y v < <(sed -n 6p "$work/reversed.txt")
[[ $(gdallocationinfo -valonly -geoloc -b 1 "$work/ramp3" "$x" "$y") == "$v" ]] ||
    fail "reversed range value $v"

# A box selected before the line is no traverse: the traverse runs along the line.
"$probe" >"$work/mixed.txt" 2>"$work/mixed_err.txt" <<STEPS || fail "probe: $(err_report "$work/mixed_err.txt")"
window-at 0 0 500 100
open $work/ramp3.alg
idle
annot-open
idle
annot-objects add box 500100 5999990 500200 5999950
annot-objects add poly 500005 5999975 500495 5999975
annot-select 0 1
cb extract_traverse_cb
press traverse_save
field points_text 50
press save_trav_button
chooser-ok $work/mixed_traverse.txt
STEPS
[[ -f $work/mixed_traverse.txt ]] || fail "box and line: no file: $(grep '^notice' "$work/mixed.txt")"
read -r x y v < <(sed -n 6p "$work/mixed_traverse.txt")
[[ $x == 500005 && $y == 5999975 ]] || fail "box and line: the traverse starts at $x $y"
[[ $(gdallocationinfo -valonly -geoloc -b 1 "$work/ramp3" "$x" "$y") == "$v" ]] ||
    fail "box and line: value $v"

# An ARC/INFO arc selected in a coverage annotation is a traverse too: an open line through its
# vertices, whose file is that of the line beside the box.
"$probe" >"$work/arc.txt" 2>"$work/arc_err.txt" <<STEPS || fail "probe: $(err_report "$work/arc_err.txt")"
window-at 0 0 500 100
open $work/ramp3.alg
idle
annot-open arcinfo
idle
annot-objects add arc 500005 5999975 500255 5999975 500495 5999975
annot-select 0
cb extract_traverse_cb
press traverse_save
field points_text 50
press save_trav_button
chooser-ok $work/arc_traverse.txt
STEPS
[[ -f $work/arc_traverse.txt ]] || fail "arc: no file: $(grep '^notice' "$work/arc.txt")"
cmp "$work/arc_traverse.txt" "$work/mixed_traverse.txt" ||
    fail "arc: not the line's traverse: $(sed -n 6p "$work/arc_traverse.txt")"

# 64-bit reals about 10^20 that differ by 2^14, a few units of their last place: the graph's
# ticks stop at the range's end (adding a step of 2500 never moved the tick) and the probe ends.
/usr/bin/python3 - "$work" <<'PY'
import struct, sys
w = sys.argv[1]
with open(f"{w}/big", "wb") as f:
    for y in range(10):
        f.write(struct.pack("<50d", *[1e20 + (16384 if x % 2 else 0) for x in range(50)]))
text = open(f"{w}/ramp3.kss").read().replace("IEEE4ByteReal", "IEEE8ByteReal")
open(f"{w}/big.kss", "w").write(text.replace("NrOfBands\t= 3", "NrOfBands\t= 1"))
open(f"{w}/big.alg", "w").write(open(f"{w}/ramp3.alg").read().replace("ramp3", "big"))
PY
timeout -s KILL 120 "$probe" >"$work/big.txt" 2>"$work/big_err.txt" <<STEPS ||
window-at 0 0 500 100
open $work/big.alg
idle
cb extract_traverse_cb
traverse-line 500005 5999975 500495 5999975
idle
exit
STEPS
    fail "probe on values of 10^20: status $? $(tail -3 "$work/big_err.txt")"
echo OK
