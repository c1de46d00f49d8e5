#!/usr/bin/env bash
# The camera details wizard of the installed main program under Xvfb with openbox, as a person
# fills it in: Utilities > Camera Wizard..., Next (Ctrl+N) to the fiducial locations page, a
# click into the first field (Top Left X) and the eight offsets of the four corners typed with
# Tab between them, Next, the camera file's name typed into the last page's field with Return,
# and Finish. The camera file holds each offset for its own mark.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
source "$(dirname "$0")/work_folder.bash"
work_folder gkcamx
fail() { echo "FAIL: $*" >&2; exit 1; }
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
# The middle of the first text field of the wizard's page in reading order: the first row of
# white that runs at least 30 pixels below the notebook's tabs (the chosen tab is white too, in
# the top 40 rows) and is white 8 rows down too (not the picture's edge), at the middle of its
# run and 4 rows down.
first_field() {
    shot "$1" "$w/page.ppm"
    /usr/bin/python3 - "$w/page.ppm" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
width, height, px = int(parts[1]), int(parts[2]), parts[4]
for y in range(40, height):
    run = 0
    for x in range(width):
        run = run + 1 if px[3 * (y * width + x):3 * (y * width + x) + 3] == b"\xff\xff\xff" else 0
        if run == 30:
            end = x
            while end + 1 < width and px[3 * (y * width + end + 1):3 * (y * width + end + 2)] == b"\xff\xff\xff":
                end += 1
            mid = (x - 29 + end) // 2
            if px[3 * ((y + 8) * width + mid):3 * ((y + 8) * width + mid) + 3] == b"\xff\xff\xff":
                print(mid, y + 4)
                sys.exit(0)
sys.exit(1)
PY
}
start_main_window
wizard=$(from_menu alt+u m '^Camera details wizard$')
sleep 1
for _ in 1 2 3 4; do
    xdotool key ctrl+n
    sleep 0.7
done
read -r fx fy <<<"$(first_field "$wizard")" || { echo "no field on the page" >&2; screen; exit 1; }
xdotool mousemove --window "$wizard" "$fx" "$fy" click 1
sleep 0.3
first=1
for v in -106.0 106.5 106.25 105.75 -105.5 -106.125 106.0 -106.0; do
    ((first)) || xdotool key Tab
    first=0
    xdotool key ctrl+a
    xdotool type --delay 20 -- "$v"
done
xdotool key Tab
xdotool key ctrl+n
sleep 1
before=$(notices)
read -r fx fy <<<"$(first_field "$wizard")" || { echo "no name field" >&2; screen; exit 1; }
xdotool mousemove --window "$wizard" "$fx" "$fy" click 1
xdotool key ctrl+a
xdotool type --delay 20 "$w/rc10.cam"
xdotool key Return
sleep 1
[[ -z $(comm -13 <(echo "$before") <(notices)) ]] || { echo "a notice on page 6" >&2; screen; exit 1; }
focus "$wizard"
# Finish, the fourth button of the bottom row, 136 pixels from the right.
read -r ww wh <<<"$(xwininfo -id "$wizard" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')"
xdotool mousemove --window "$wizard" $((ww - 136)) $((wh - 22)) click 1
gone '^Camera details wizard$'
echo "finished"
SESSION

bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" bash \
    "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" bash "$work/session.sh" "$prog" "$work" \
    >"$work/out.txt" 2>"$work/err.txt" ||
    { cat "$work/out.txt"; err_report "$work/err.txt" 20; fail "the session failed"; }
[[ $(cat "$work/out.txt") == finished ]] || fail "the session: $(cat "$work/out.txt")"
/usr/bin/python3 - "$work/rc10.cam" <<'PY' || fail "the camera file's offsets"
import re, sys
text = open(sys.argv[1]).read()
points = dict(re.findall(r"FiducialPoint(\w+) Begin(.*?)FiducialPoint\1 End", text, re.S))
got = {n: (float(re.search(r"OffsetX\s*= (\S+)", b).group(1)),
           float(re.search(r"OffsetY\s*= (\S+)", b).group(1)))
       for n, b in points.items() if n in ("TopLeft", "TopRight", "BottomLeft", "BottomRight")}
want = {"TopLeft": (-106.0, 106.5), "TopRight": (106.25, 105.75),
        "BottomLeft": (-105.5, -106.125), "BottomRight": (106.0, -106.0)}
if got != want:
    print("offsets %s, typed %s" % (got, want), file=sys.stderr)
    sys.exit(1)
PY
echo PASS
