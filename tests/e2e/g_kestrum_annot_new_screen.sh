#!/usr/bin/env bash
# A new annotation layer on a vector file that does not exist yet, in the installed main program
# under an X server with a window manager: on an algorithm without an annotation layer,
# Utilities > Annotate Vector Layer opens the New Annotation Layer dialog; the new file's name
# typed into its File field and Return start annotation on an empty layer with no warning, and
# the layer is saved to that name at once: an empty vector dataset there, which the layer keeps
# when annotation is closed (Alt+F4) and File > Save As writes into the algorithm.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
source "$(dirname "$0")/work_folder.bash"
work_folder gkanewx
fail() { echo "FAIL: $*" >&2; exit 1; }

# The 64 x 48 UTM 55 ramp of 10 m cells and its algorithm at 640 pixels.
PYTHONPATH="$(dirname "$0")" /usr/bin/python3 - "$work" <<'PY'
import sys
from annot_fixture import ramp_alg, ramp_dataset
w = sys.argv[1]
space = ramp_dataset(w)
ramp_alg(w, "ramp", space)
PY
mkdir "$work/out"
# No tip of the day to take the focus when it comes up.
"$KESTRUM_TEST_BIN/ksmguig_probe" pref-save-int "Show tips at startup 7.1" 0 >/dev/null 2>&1
unset QT_QPA_PLATFORM

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Run under the X server: $1 the program, $2 the work folder.
set -euo pipefail
prog=$1 w=$2
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
screen() { xwd -silent -root | xwdtopnm 2>/dev/null >"$w/screen.ppm" || true; }
start_main_window
choose alt+f o '^Open$' "$w/ramp.alg" # File > Open...
image=$(window '^\*\*\* 1 : ramp\.alg \*\*\*$')
sleep 2
menu alt+u
xdotool key v # Utilities > Annotate Vector Layer...
dialog=$(window '^New Annotation Layer$')
active "$dialog"
sleep 0.5
# The File field: right of its label, below the annotation type's box.
xdotool mousemove --window "$dialog" 209 103 click 1
sleep 0.3
xdotool type --delay 20 "$w/out/fresh.ksv"
xdotool key Return
palette=$(window '^Annotation$')
sleep 3
# Every window of the program but the main one has a title of its own: a notice has the
# program's.
n=$(searched --onlyvisible --name '^Kestrum$' | wc -l || true)
echo "kestrum windows $n"
((n == 1)) || screen
# Annotation closed with the window manager's Alt+F4, then the algorithm saved.
xdotool windowactivate --sync "$palette" 2>/dev/null || true
active "$palette"
xdotool key alt+F4
gone '^Annotation$' || true
# File > Save As...
choose alt+f a '^Save As\.\.\.$' "$w/out/noted.alg"
while [[ ! -s $w/out/noted.alg ]] && in_budget; do
    sleep 0.1
done
SESSION

bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1280x1024x24" \
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" bash \
    "$work/session.sh" "$prog" "$work" >"$work/out.txt" 2>"$work/err.txt" ||
    { err_report "$work/err.txt" 20; fail "the session failed"; }

grep -qxF "kestrum windows 1" "$work/out.txt" ||
    fail "a notice came up: $(cat "$work/out.txt") (the screen: $work/screen.ppm)"
[[ -f $work/out/fresh.ksv ]] || fail "nothing saved to the new file: $(ls "$work/out")"
grep -qxF '	Name		= "fresh.ksv"' "$work/out/fresh.ksv" ||
    fail "the new file's header: $(cat "$work/out/fresh.ksv")"
grep -qxF '	DataType	= Vector' "$work/out/fresh.ksv" ||
    fail "the new file is no vector dataset: $(cat "$work/out/fresh.ksv")"
[[ -f $work/out/fresh && ! -s $work/out/fresh ]] || fail "the new file holds objects"
/usr/bin/python3 - "$work/out/noted.alg" <<'PY' || fail "the saved algorithm: $(cat "$work/out/noted.alg")"
import re, sys
alg = open(sys.argv[1]).read()
links = [s for s in re.findall(r"Stream Begin(.*?)Stream End", alg, re.S)
         if "DynamicLink" in s]
assert len(links) == 1, links
assert 'FilterProgramName\t= "ksmps_ksvec"' in links[0], links[0]
assert re.search(r'Dataset\t+= "(.*/)?fresh\.ksv"', links[0]), links[0]
PY
echo "PASS"
