#!/usr/bin/env bash
# The map-composition save-as window on a UTM 55 raster: OK without a name gives the empty-name
# notice and the window stays; a typed vector file name saves the drawn polygon there; regions mode
# shows the name derived from the algorithm, and OK saves into that header after
# the overwrite question; ARC/INFO mode clears every name; a regions editor without a file shows
# the derived name; an ARC/INFO editor's coverage is shown as one path; switching it to vector
# mode clears the names; Cancel closes; the palette made inactive disables the modes and OK;
# without an image window neither this window nor the text style window opens.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkasave.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
export QT_FONT_DPI=96
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v /usr/bin/python3 >/dev/null || fail "no python3"

/usr/bin/python3 - "$work" <<'PY'
import struct, sys
w = sys.argv[1]
with open(f"{w}/ramp", "wb") as f:
    for y in range(48):
        f.write(struct.pack("<64f", *[3 * x + 0.25 * y for x in range(64)]))
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
         '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')
open(f"{w}/ramp.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n'
    '\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tDataFile\t= "%s/ramp"\n' % w + space +
    '\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n'
    '\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n'
    '\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n\t\tRegistrationCoord Begin\n'
    '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n'
    '\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n')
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
cp "$work/ramp.kss" "$work/ramp.kss.orig"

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
dump() { after savedlg-dump "$1"; }
empty="notice: The save operation requires a valid filename.\nNo filename has been specified."

# Each notice is answered before the next one comes, the page-mode warning of the opening first,
# and while this window (whose OK the probe's answer might press) is closed.
run <<STEPS
open $work/ramp.alg
idle
annot-open
idle
answer ok
annot-objects add polygon 500100 5999800 500200 5999800 500150 5999700
savedlg-open
savedlg-dump
press annot_save_ok
savedlg-dump
press annot_save_cancel
answer ok
savedlg-open
field annot_save_file_name $work/box.ksv
press annot_save_ok
savedlg-dump
savedlg-open
press annot_save_mode_region
savedlg-dump
press annot_save_mode_arc
savedlg-dump
press annot_save_mode_region
press annot_save_ok
answer ok
savedlg-dump
savedlg-editor 1 -
savedlg-open
savedlg-dump
field annot_save_file_name
press annot_save_ok
press annot_save_cancel
answer ok
savedlg-editor 2 dir=$work|cov|2.5 point
savedlg-open
savedlg-dump
press annot_save_mode_ksvec
savedlg-dump
textdlg-enable 0
savedlg-dump
textdlg-enable 1
press annot_save_cancel
savedlg-dump
exit
STEPS

# A vector editor without a file: vector mode, no name; OK gives the notice and the window stays.
has "$(dump 1)" "savedlg: mode ksvec on enabled"
has "$(dump 1)" "savedlg: name ''"
has "$(after "press annot_save_ok" 1)" "$empty"
has "$(dump 2)" "savedlg: open"
# A typed name saves the polygon there and closes the window.
has "$(dump 3)" "savedlg: closed"
has "$(dump 3)" "savedlg: pending '$work/box.ksv'"
[[ -s $work/box.ksv ]] || fail "no $work/box.ksv"
/usr/bin/python3 - "$work/box" <<'PY' || fail "the data file does not hold the polygon"
import re, sys
text = open(sys.argv[1]).read().replace("\n", "")
nums = [float(v) for v in re.findall(r"-?\d+\.?\d*(?:[eE][-+]?\d+)?", text)]
assert any(abs(v - 500100) < 1e-6 for v in nums) and any(abs(v - 5999700) < 1e-6 for v in nums)
PY
# Regions mode: the derived header name shown; ARC/INFO mode: no name.
has "$(dump 4)" "savedlg: mode region on enabled"
has "$(dump 4)" "savedlg: name '$work/ramp.kss'"
has "$(dump 5)" "savedlg: name ''"
# OK takes the name shown: the polygon goes into the header after the overwrite question.
grep -qF "notice: The file will be over written\n$work/ramp.kss\nAre you sure" <<<"$(after "press annot_save_ok" 3)" ||
    fail "no overwrite question for the derived header"
has "$(dump 6)" "savedlg: closed"
cmp -s "$work/ramp.kss" "$work/ramp.kss.orig" && fail "the header was not written"
grep -q "Polygon" "$work/ramp.kss" || fail "no polygon region in the header"
# A regions editor without a file: the derived name; an empty text: the notice.
has "$(dump 7)" "savedlg: mode region on enabled"
has "$(dump 7)" "savedlg: name '$work/ramp.kss'"
has "$(after "press annot_save_ok" 4)" "$empty"
# An ARC/INFO editor: the coverage as one path, its name pending; vector mode clears both.
has "$(dump 8)" "savedlg: mode arc on enabled"
has "$(dump 8)" "savedlg: name '$work/cov'"
has "$(dump 8)" "savedlg: pending 'dir=$work|cov|2.5 point'"
has "$(dump 9)" "savedlg: mode ksvec on enabled"
has "$(dump 9)" "savedlg: name ''"
has "$(dump 9)" "savedlg: pending none"
# The palette made inactive disables the modes and OK; Cancel closes.
has "$(dump 10)" "savedlg: mode region off disabled"
has "$(dump 10)" "savedlg: ok disabled"
has "$(dump 11)" "savedlg: closed"
# Help opens the window's topic of the user guide, through a test xdg-open that records its words.
mkdir "$work/bin"
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$@" >>"$work/opened.txt"
SH
chmod +x "$work/bin/xdg-open"
PATH="$work/bin:$PATH" run <<STEPS
open $work/ramp.alg
idle
annot-open
idle
savedlg-open
press annot_save_help
exit
STEPS
for _ in $(seq 600); do [[ -s "$work/opened.txt" ]] && break; sleep 0.1; done
[[ $(cat "$work/opened.txt" 2>/dev/null) == "file://$KESTRUM/online_manuals/linux/User_Guide.html#ANNOTATION" ]] ||
    fail "help: $(cat "$work/opened.txt" 2>/dev/null)"
grep -q 'id="ANNOTATION"' "$KESTRUM/online_manuals/linux/User_Guide.html" || fail "no ANNOTATION topic"
# Without an image window both windows say so and stay unmade.
run <<STEPS
savedlg-open
savedlg-dump
textdlg-open
textdlg-dump
exit
STEPS
has "$(after savedlg-open)" "notice: Current window is not annotation destination"
has "$(after savedlg-dump)" "savedlg: none"
has "$(after textdlg-open)" "notice: Current window is not annotation destination"
has "$(after textdlg-dump)" "textdlg: none"
echo "save-as window: ok"
