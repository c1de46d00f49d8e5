# The page set-up tests' fixture, sourced by g_kestrum_page_print.sh and g_kestrum_page_setup.sh
# with $name set: a work folder, a 200 x 100 cell UTM raster of 10 m cells with an algorithm over
# it, a script that fits it on a 10 x 10 in page without borders by scale, and the step helpers.
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/$name.XXXXXX")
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
    "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"
}
