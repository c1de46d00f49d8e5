#!/usr/bin/env bash
# Utilities > Traverse... over an image window of the installed main program under Xvfb with
# openbox: the window comes up with its graph painted in white, where nothing is drawn yet (no
# black area), and Return in its Dataset field leaves the window open.
set -euo pipefail
prog="$KESTRUM_BIN/g_kestrum"
source "$(dirname "$0")/work_folder.bash"
work_folder gktravx
fail() { echo "FAIL: $*" >&2; exit 1; }

PYTHONPATH="$(dirname "$0")" /usr/bin/python3 - "$work" <<'PY'
import sys
from annot_fixture import ramp_alg, ramp_dataset
w = sys.argv[1]
ramp_alg(w, "ramp", ramp_dataset(w))
PY
# No tip of the day to take the focus when it comes up.
"$KESTRUM_TEST_BIN/ksmguig_probe" pref-save-int "Show tips at startup 7.1" 0 >/dev/null 2>&1
unset QT_QPA_PLATFORM

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Run under the X server: $1 the program, $2 the work folder.
set -euo pipefail
prog=$1 w=$2
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
screen() { xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$w/screen.png" || true; }
start_main_window
choose alt+f o '^Open$' "$w/ramp.alg"
window '^\*\*\* 1 : ramp\.alg \*\*\*$' >/dev/null
sleep 2
traverse=$(from_menu alt+u t '^Traverse$')
sleep 1
shot "$traverse" "$w/traverse.ppm"
# The largest black rectangle of the window's picture, as the share of the window it covers.
/usr/bin/python3 - "$w/traverse.ppm" <<'PY' || { screen; exit 1; }
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
width, height, px = int(parts[1]), int(parts[2]), parts[4]
black = sum(1 for i in range(0, 3 * width * height, 3) if px[i:i + 3] == b"\0\0\0")
white = sum(1 for i in range(0, 3 * width * height, 3) if px[i:i + 3] == b"\xff\xff\xff")
# The graph takes most of the window: white, never black.
if black > width * height // 20 or white < width * height // 4:
    print("graph: %d black, %d white of %d pixels" % (black, white, width * height), file=sys.stderr)
    sys.exit(1)
PY
echo "graph blank"
# The Dataset field, right of its label at the top left: Return there.
xdotool mousemove --window "$traverse" 150 22 click 1
sleep 0.3
xdotool key End Return
sleep 1.5
[[ -n $(xdotool search --onlyvisible --name '^Traverse$' 2>/dev/null) ]] ||
    { echo "Return in the Dataset field closed the window" >&2; exit 1; }
echo "still open"
SESSION

bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" bash \
    "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" bash "$work/session.sh" "$prog" "$work" \
    >"$work/out.txt" 2>"$work/err.txt" ||
    { cat "$work/out.txt"; tail -20 "$work/err.txt"; fail "the session failed"; }
[[ $(cat "$work/out.txt") == $'graph blank\nstill open' ]] || fail "the session: $(cat "$work/out.txt")"
echo PASS
