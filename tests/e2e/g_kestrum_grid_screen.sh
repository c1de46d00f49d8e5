#!/usr/bin/env bash
# The gridding wizard as a person drives the installed main program under an X server with a
# window manager: Utilities > Gridding Wizard from the keyboard, a text file of points added on
# page 2 (its name typed into the chooser), Next through every page (page 4 to page 5 builds the
# band rows again), the output name, cell sizes and null value typed on page 5 going from field to
# field with Tab, and Finish: the gridded dataset is written with them and shown in a new image
# window whose picture is not the hatch. Then the run's status window is put away with its Close
# button, and a second run from the Utilities menu of the same session gives its own grid.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkgridscr.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# No tip of the day to take the focus when it comes up.
"$KESTRUM_TEST_BIN/ksmguig_probe" pref-save-int "Show tips at startup 7.1" 0 >/dev/null 2>&1
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }

# 200 points of a plane over 400 x 300 m.
/usr/bin/python3 - "$work" <<'PY'
import sys
with open(f"{sys.argv[1]}/points.txt", "w") as f:
    for i in range(200):
        x, y = (i * 37) % 400, (i * 53) % 300
        f.write("%d %d %.2f\n" % (500000 + x, 6000000 - y, 0.1 * x + 0.05 * y))
PY

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Under the X server: $1 the program, $2 the work folder.
set -euo pipefail
prog=$1 w=$2
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
origin() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        END { print x, y }'
}
size() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }'; }
in_window() { # clicks x y of a window's inside: $1 the window
    xdotool windowactivate --sync "$1" 2>/dev/null || true
    local ox oy
    read -r ox oy <<<"$(origin "$1")"
    xdotool mousemove $((ox + $2)) $((oy + $3)) click 1
    sleep 0.5
}
next() { # the wizard's Next > (or Finish), 222 pixels left of its right edge, 21 above its bottom
    local gw gh
    read -r gw gh <<<"$(size "$wiz")"
    in_window "$wiz" $((gw - 222)) $((gh - 21))
    sleep 1
}
kestrum_notice() { # the newest visible "Kestrum" window that is not the main window
    local q=
    for id in $(searched --onlyvisible --name '^Kestrum$' || true); do
        [[ $id != "$main" ]] && q=$id
    done
    echo "$q"
}
notice() { # a notice waited for
    local q=
    for _ in $(seq 1 100); do
        q=$(kestrum_notice)
        [[ -n $q ]] && { echo "$q"; return 0; }
        sleep 0.1
    done
    echo "no notice" >&2
    return 1
}
grid_run() { # the wizard from the Utilities menu to its result: $1 the output, $2 the number of
    # the image window it opens
    menu alt+u
    xdotool key r # G&ridding Wizard...
    wiz=$(window '^Gridding Wizard - Step 1 of 5$')
    sleep 1
    next
    window '^Gridding Wizard - Step 2 of 5$' >/dev/null
    read -r _ gh <<<"$(size "$wiz")"
    in_window "$wiz" 237 $((gh - 60)) # Add...
    c=$(window '^Open data source$')
    read -r cw ch <<<"$(size "$c")"
    in_window "$c" $((cw / 2)) $((ch - 89)) # the file name field
    xdotool key ctrl+a
    xdotool type --delay 10 "$w/points.txt"
    xdotool key Return
    p=$(window '^XYZ Ascii Projection Details$')
    read -r pw ph <<<"$(size "$p")"
    in_window "$p" $((pw - 50)) $((ph - 21)) # OK
    sleep 1
    next
    window '^Gridding Wizard - Step 3 of 5$' >/dev/null
    next
    window '^Gridding Wizard - Step 4 of 5$' >/dev/null
    next
    window '^Gridding Wizard - Step 5 of 5$' >/dev/null
    # The output name typed into its field, then Tab from field to field as a person goes on:
    # past the chooser and the two buttons of the output information to the cell sizes and the
    # null value (Tab selects a field's text, so what is typed replaces it), the last one entered
    # with Return.
    in_window "$wiz" 640 84
    xdotool key ctrl+a
    xdotool type --delay 10 "$1"
    for f in "4 10" "1 12" "1 -9999"; do
        read -r tabs text <<<"$f"
        for _ in $(seq 1 "$tabs"); do xdotool key Tab; done
        sleep 0.5
        xdotool type --delay 10 -- "$text"
    done
    xdotool key Return
    sleep 0.5
    next # Finish
    # "Do you want to save your changes before finishing ?": No.
    q=$(notice)
    xdotool windowactivate --sync "$q" 2>/dev/null || true
    xdotool key Tab Return
    image=$(window "^\*\*\* $2 : Algorithm Not Yet Saved \*\*\*$")
    for _ in $(seq 1 120); do
        n=$(xwd -silent -id "$image" | xwdtopnm 2>/dev/null | ppmhist -noheader 2>/dev/null | wc -l)
        ((n >= 8)) && { echo "colours $2 $n"; return 0; }
        sleep 0.5
    done
    echo "the grid's window shows $n colours" >&2
    exit 1
}
start_main_window
grid_run "$w/grid.kss" 1
# The status window stays with the run's report; once the notice of its end is answered, its
# Close button puts it away, and the main window's menus answer to their keys again.
st=$(window '^Gridding Status$')
q=$(notice)
xdotool windowactivate --sync "$q" 2>/dev/null || true
xdotool key Return
for _ in $(seq 1 100); do
    [[ -z $(kestrum_notice) ]] && break
    sleep 0.1
done
read -r sw sh <<<"$(size "$st")"
in_window "$st" $((sw - 50)) $((sh - 21)) # Close
gone '^Gridding Status$' || { echo "the status window's Close left it open" >&2; exit 1; }
grid_run "$w/grid2.kss" 2
exit 0
SESSION

bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1600x1200x24" \
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" bash \
    "$work/session.sh" "$prog" "$work" >"$work/out.txt" 2>"$work/err.txt" ||
    { err_report "$work/err.txt" 20; fail "the session failed"; }
for k in 1 2; do
    grep -q "^colours $k " "$work/out.txt" || fail "no grid shown by run $k: $(cat "$work/out.txt")"
done
for g in grid grid2; do
    [[ -f $work/$g.kss ]] || fail "the typed output name $g was not used"
    for f in "Xdimension	= 10" "Ydimension	= 12" "NullCellValue	= -9999"; do
        grep -q "$f" "$work/$g.kss" || fail "no '$f' as typed in $g: $(cat "$work/$g.kss")"
    done
done
echo "PASS"
