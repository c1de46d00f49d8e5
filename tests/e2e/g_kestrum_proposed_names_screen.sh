#!/usr/bin/env bash
# The names the installed main program proposes for writing, taken as they stand with one Return,
# as a person under Xvfb with openbox takes them (menus by their letters, windows found by title):
# - Save as Virtual Dataset of an installed example algorithm proposes its name in the working
#   folder, not in the installation;
# - the Open chooser selects the name it proposes, so that a path typed replaces it;
# - Save As of a window whose algorithm came from a dataset proposes a name after that dataset
#   in the folder last used, not another window's file.
set -euo pipefail
prog="$KESTRUM_BIN/g_kestrum"
source "$(dirname "$0")/screen_session.bash"
screen_test gknames
example="$KESTRUM/examples/terrain_pseudo.alg"
[[ -f $example ]] || fail "no installed example $example"
mkdir "$work/data" "$work/cwd"
/usr/bin/python3 - "$work/data" <<'PY'
import sys
import numpy as np
w = sys.argv[1]
np.arange(64 * 32, dtype=np.uint32).astype(np.uint8).tofile(f"{w}/ramp")
open(f"{w}/ramp.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
    '\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n\t\tDatum\t= "RAW"\n'
    '\t\tProjection\t= "RAW"\n\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n'
    '\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n\t\tNrOfLines\t= 32\n'
    '\t\tNrOfCellsPerLine\t= 64\n\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n')
PY
installed_before=$(ls "$KESTRUM/examples")

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Under the X server: $1 the program, $2 the work folder, $3 the installed example.
set -euo pipefail
prog=$1 w=$2 example=$3
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
screen() { xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$w/screen.png" || true; }
written() { # waits for the file $1, as long as the run's budget allows
    while :; do
        [[ -s $1 ]] && return 0
        in_budget || break
        sleep 0.1
    done
    echo "not written: $1" >&2
    return 1
}
# Answers a question that comes up with Escape (no overwrite) and says so.
no_question() {
    local n
    sleep 1
    for n in $(notices); do
        echo "question: a notice came up" >&2
        answer "$n" Escape
        return 1
    done
}
cd "$w/cwd"
start_main_window
choose alt+f o '^Open$' "$example"
window '^\*\*\* 1 : terrain_pseudo\.alg \*\*\*$' >/dev/null
# The proposal taken with Return; the question about output transforms answered No.
from_menu alt+f r '^Save As Virtual Dataset$' >/dev/null
sleep 0.5
before=$(notices)
xdotool key Return
n=$(new_notice "$before") && answer "$n" Escape
written "$w/cwd/terrain_pseudo.kss" && echo "virtual dataset proposed in the working folder"

from_menu alt+w n '^\*\*\* 2 : ' >/dev/null
# A path typed over the proposed name, as it stands in the field.
from_menu alt+f o '^Open$' >/dev/null
sleep 0.5
xdotool type --delay 20 "$w/data/ramp.kss"
xdotool key Return
gone '^Open$' && no_question && echo "typed path opened"
no_question || xdotool key Escape
sleep 2
from_menu alt+f a '^Save As\.\.\.$' >/dev/null
sleep 0.5
xdotool key Return
no_question && written "$w/data/ramp.alg" && echo "algorithm proposed after its dataset"
echo "done"
SESSION

screen_session "$work/session.sh" "$prog" "$work" "$example"
[[ $(ls "$KESTRUM/examples") == "$installed_before" ]] ||
    fail "a file was written into the installation: $(ls "$KESTRUM/examples")"
grep -q '^done$' "$work/out.txt" || fail "the session did not finish: $(cat "$work/out.txt")"
# Every step is reported, not only the first that fails.
failed=
for step in "virtual dataset proposed in the working folder" "typed path opened" \
    "algorithm proposed after its dataset"; do
    grep -qxF "$step" "$work/out.txt" || { echo "FAIL: not $step" >&2; failed=1; }
done
[[ -z $failed ]] || exit 1
echo OK
