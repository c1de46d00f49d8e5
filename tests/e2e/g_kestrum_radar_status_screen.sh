#!/usr/bin/env bash
# The radar tools as a person runs them from the installed main program under an X server with a
# window manager: Radar > Speckle Noise Reduction, SAR Image Simulator and Texture Analysis from
# the keyboard, the input and output names typed into their fields, OK. Each tool writes its
# output, its end notice comes up over the Radar Status window and is answered, and the status
# window's Close button then closes it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
source "$(dirname "$0")/work_folder.bash"
work_folder gkradarst
# No tip of the day to take the focus when it comes up.
"$KESTRUM_TEST_BIN/ksmguig_probe" pref-save-int "Show tips at startup 7.1" 0 >/dev/null 2>&1
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }

# An 8-bit image and a plane of heights, 80 x 60 cells.
PYTHONPATH="$KESTRUM_SOURCE_DIR/tests/radar" /usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
import radar_data as rd
w = sys.argv[1]
rd.write_dataset(f"{w}/img.kss", np.random.default_rng(2).integers(1, 255, (60, 80)).astype(np.uint8))
plane = np.linspace(0, 200, 80)[None, :] + np.linspace(0, 100, 60)[:, None]
rd.write_dataset(f"{w}/dem.kss", plane.astype(np.float32), cell=(30.0, 30.0))
PY

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Under the X server: $1 the program, $2 the work folder.
set -euo pipefail
prog=$1 w=$2
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
screen() { xwd -silent -root | xwdtopnm 2>/dev/null >"$w/screen.ppm" || true; }
at() { # clicks x y of window $1's inside
    local x y
    read -r x y _ _ <<<"$(geometry "$1")"
    xdotool mousemove $((x + $2)) $((y + $3)) click 1
    sleep 0.3
}
tool() { # $1 the Radar menu's letter, $2 the dialog's title, $3 the input, $4 the output
    echo "step: $2" >&2
    local d dw dh st sw sh before
    menu alt+r
    xdotool key "$1"
    d=$(window "^Radar - $2\$")
    active "$d"
    sleep 0.5
    read -r _ _ dw dh <<<"$(geometry "$d")"
    # The two name fields, in the middle of the dialog, on its first two rows.
    for f in "19 $3" "47 $4"; do
        read -r fy name <<<"$f"
        at "$d" $((dw / 2)) "$fy"
        xdotool key ctrl+a
        xdotool type --delay 10 "$name"
    done
    before=$(notices)
    at "$d" 48 $((dh - 21)) # OK
    st=$(window '^Radar Status$')
    answer "$(new_notice "$before")" Return
    read -r _ _ sw sh <<<"$(geometry "$st")"
    at "$st" $((sw - 50)) $((sh - 21)) # Close
    gone '^Radar Status$' || { echo "Close left the status window of $2" >&2; return 1; }
    echo "closed $2"
    close_by_keys "$d" "^Radar - $2\$"
}
start_main_window
tool s "Speckle Noise Reduction" "$w/img.kss" "$w/speckle.kss" # &Speckle Noise Reduction...
tool i "SAR Image Simulator" "$w/dem.kss" "$w/sar.kss"         # SAR &Image Simulator...
tool t "Texture Analysis" "$w/img.kss" "$w/texture.kss"        # &Texture Analysis...
SESSION

bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1600x1200x24" \
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" bash \
    "$work/session.sh" "$prog" "$work" >"$work/out.txt" 2>"$work/err.txt" ||
    { err_report "$work/err.txt" 20; fail "the session failed"; }
for t in "Speckle Noise Reduction" "SAR Image Simulator" "Texture Analysis"; do
    grep -qx "closed $t" "$work/out.txt" || fail "$t: $(cat "$work/out.txt")"
done
for o in speckle sar texture; do
    [[ -f $work/$o.kss && -f $work/$o ]] || fail "no output $o: $(ls "$work")"
done
echo "PASS"
