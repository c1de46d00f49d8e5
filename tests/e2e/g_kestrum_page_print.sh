#!/usr/bin/env bash
# The page set-up dialog's print device: a hardcopy control file chosen in the dialog is kept
# (by its bare name, with control-file printing) for the next process, the sheets across and down
# follow from its dots and resolution, Fit to Hardcopy takes its size (a roll plotter's height
# from the contents' aspect), and printing on a printer where there is none warns once and keeps
# the control file.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkprint.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# 200 x 100 cells of 10 m from (500000, 6000000), UTM 55, and an algorithm over all of it.
python3 - "$work" <<'PY'
import struct, sys
w = sys.argv[1]
with open(f"{w}/utm", "wb") as f:
    for y in range(100):
        f.write(bytes((x + 2 * y) % 256 for x in range(200)))
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
         '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')
open(f"{w}/utm.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
    '\tByteOrder\t= LSBFirst\n' + space + '\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n'
    '\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n'
    '\t\tNrOfLines\t= 100\n\t\tNrOfCellsPerLine\t= 200\n\t\tRegistrationCoord Begin\n'
    '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n'
    '\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n')
open(f"{w}/utm.alg", "w").write(
    'Algorithm Begin\n\tVersion\t= "7.1"\n\tName\t= "utm"\n' + space +
    '\tTopLeftCorner Begin\n\t\tEastings\t= 500000\n\t\tNorthings\t= 6000000\n'
    '\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= 502000\n'
    '\t\tNorthings\t= 5999000\n\tBottomRightCorner End\n\tOutputWidth\t= 400\n'
    '\tSurface Begin\n\t\tName\t= "utm"\n\t\tColorMode\t= PSEUDO\n\t\tStream Begin\n'
    '\t\t\tType\t= Pseudo\n\t\t\tDataset\t= "utm.kss"\n\t\t\tStreamInput Begin\n'
    '\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n'
    '\t\t\t\tFormula\t= "I1"\n\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n'
    '\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n'
    '\t\tStream End\n\tSurface End\nAlgorithm End\n')
PY
mkdir -p "$work/batch"
cat >"$work/page.ksb" <<KSB
\$a = LOAD ALGORITHM "$work/utm.alg"
SET \$a CONTENTS TOPLEFT EASTINGS 500000
SET \$a CONTENTS TOPLEFT NORTHINGS 6000000
SET \$a CONTENTS BOTTOMRIGHT EASTINGS 502000
SET \$a CONTENTS BOTTOMRIGHT NORTHINGS 5999000
SET PAGE WIDTH 10 INCHES
SET PAGE HEIGHT 10 INCHES
SET PAGE TOP BORDER 0 MM
SET PAGE BOTTOM BORDER 0 MM
SET PAGE LEFT BORDER 0 MM
SET PAGE RIGHT BORDER 0 MM
SET \$a PAGE CONSTRAINTS SCALE
\$w = WINDOW
COPY \$a TO WINDOW
GO \$w
EXIT 0 "page"
KSB

after() { # the lines printed by the n-th step that starts with $1
    awk -v s="step: $1" -v n="${2:-1}" '
        index($0, "step: ") == 1 { on = (index($0, s) == 1) ? (++k == n) : 0; next }
        on' "$work/out.txt"
}
has() { grep -qF -- "$2" <<<"$1" || fail "expected '$2' in:
$1"; }
run() {
    "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(tail -5 "$work/err.txt")"
}

# No printer anywhere: a CUPS server that does not exist.
export CUPS_SERVER="$work/no-cups.sock"

# Part 1: the laser printer's control file chosen in the dialog, its sheets for a 20 in page, and
# Fit to Hardcopy.
run <<STEPS
window-at 0 0 400 300
batch $work/page.ksb
cb pagesize_cb
idle
page-focus page_dialog
press hardcopy_type_hc
press hc_chooser
chooser-ok $KESTRUM/hardcopy/laser.hc
idle
page-state
page-focus page_dialog
field page_width 20 in
page-state
option standard 0
text page_dialog page_width
text page_dialog page_height
exit
STEPS
st=$(after page-state 1)
has "$st" "mode: hc"
has "$st" "hardcopy: $KESTRUM/hardcopy/laser.hc"
# 2400 x 3150 dots at 300 dpi: 8 x 10.5 in; a 10 x 10 in page.
has "$st" "sheets: 1.25 0.95"
has "$(after page-state 2)" "sheets: 2.50 0.95"
[[ $(after "text page_dialog page_width") == "text: page_width = 203.20 mm" &&
   $(after "text page_dialog page_height") == "text: page_height = 266.70 mm" ]] ||
    fail "fit to hardcopy: $(after "text page_dialog page_width") $(after "text page_dialog page_height")"

# Part 2: a second process reads the choice back (the preference holds "laser" and control-file
# printing), then takes the roll plotter, which has no sheet length.
grep -rqsF '"Default Hardcopy Control File"=1:laser\x00' "$KSM_REGISTRY_DIR" ||
    fail "the control file is not kept as laser: $(grep -rs 'Hardcopy' "$KSM_REGISTRY_DIR")"
grep -rqsF '"Default PC Printing Flag"=1:0\x00' "$KSM_REGISTRY_DIR" || fail "control-file printing not kept"
run <<STEPS
window-at 0 0 400 300
batch $work/page.ksb
cb pagesize_cb
idle
page-state
page-focus page_dialog
press hc_chooser
chooser-ok $KESTRUM/hardcopy/roll.hc
idle
page-state
option standard 0
text page_dialog page_width
text page_dialog page_height
exit
STEPS
st=$(after page-state 1)
has "$st" "mode: hc"
has "$st" "hardcopy: $KESTRUM/hardcopy/laser.hc"
has "$(after page-state 2)" "sheets: 0.28 0.00"
# A roll 36 in wide: the page's height follows the contents' aspect (2000 x 1000 m).
[[ $(after "text page_dialog page_width") == "text: page_width = 914.40 mm" &&
   $(after "text page_dialog page_height") == "text: page_height = 457.20 mm" ]] ||
    fail "roll fit: $(after "text page_dialog page_width") $(after "text page_dialog page_height")"
grep -rqsF '"Default Hardcopy Control File"=1:roll\x00' "$KSM_REGISTRY_DIR" ||
    fail "the control file is not kept as roll: $(grep -rs 'Hardcopy' "$KSM_REGISTRY_DIR")"

# Part 3: printing on a printer when there is none: the warning once, the control file kept.
run <<STEPS
window-at 0 0 400 300
batch $work/page.ksb
cb pagesize_cb
idle
page-focus page_dialog
press hardcopy_type_pc
idle
page-state
exit
STEPS
[[ $(grep -c "^notice: There does not appear to be any printers configured correctly" "$work/out.txt") == 1 ]] ||
    fail "no printer: the warning is not shown once: $(grep notice: "$work/out.txt")"
has "$(after page-state)" "mode: hc"
echo "page print: ok"
