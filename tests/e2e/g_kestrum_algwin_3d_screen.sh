#!/usr/bin/env bash
# The algorithm window's view-mode option on a real X server with a window manager: the installed
# main program opens the shaded relief example by File > Open and its algorithm window by
# Edit > Algorithm..., and the option's list is opened by a click. With OpenGL the list draws
# 3D Perspective and 3D Flythrough as enabled, and 3D Perspective chosen in it by the keyboard
# shows the terrain in the image window, read back from the screen. Where the display gives no
# OpenGL (EGL finds no driver), the two 3-D entries alone are drawn otherwise, greyed, and the same
# keys bring no message and leave the window in 2-D.
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$here/screen_3d.bash"

# One session (run on the X display): open the algorithm, capture the 2-D window, open the
# algorithm window and its view-mode list and capture the list, type the first letter of
# 3D Perspective and Return, then capture the image window every second until it holds a picture
# that is not the 2-D one, or for the seconds given; the dialogs that the choice opened are
# counted and closed.
if [[ ${1:-} == --session ]]; then
    alg=$2 out=$3 wait=$4
    screen_3d_open "$alg" "$out"
    xdotool mousemove 0 0 # (no entry of a list under the pointer)
    # Edit > Algorithm... by Alt+E (again while no menu shows: a key can come before the program
    # is ready for it) and the item's letter in the installed menu file.
    letter=$(awk -F'"' '/CALLBACK edit_alg_cb/ {
        i = index($2, "&"); print tolower(substr($2, i + 1, 1)); exit }' "$KESTRUM/config/editmenu.ksm")
    [[ -n $letter ]] || fail "no Algorithm item in the installed Edit menu"
    menu alt+e || fail "no Edit menu"
    sleep 0.3
    xdotool key "$letter"
    algwin=$(window '^Algorithm$') || fail "no algorithm window"
    screen_3d_mark
    # The view-mode option, at the left of the window's bottom row, opened by a click.
    list=
    while in_budget; do
        sleep 0.5 # (the window takes its size once shown)
        xdotool windowactivate --sync "$algwin" 2>/dev/null || true
        eval "$(xdotool getwindowgeometry --shell "$algwin")"
        xdotool mousemove --window "$algwin" 107 $((HEIGHT - 24)) click 1
        for _ in $(seq 1 40); do
            list=$(popups | head -1)
            [[ -n $list ]] && break 2
            sleep 0.05
        done
    done
    xdotool mousemove 0 0
    [[ -n $list ]] || fail "no view-mode list"
    sleep 0.5
    xwd -silent -id "$list" | xwdtopnm 2>/dev/null | pnmtopng >"$out/list.png"
    xdotool type 3
    sleep 0.3
    xdotool key Return
    close_list() { [[ -z $(popups) ]] || xdotool key Escape; }
    screen_3d_wait "$out" "$wait" close_list
    exit 0
fi

screen_3d_work gkalgwin3d
session "$work/gl" 30
judge "$work/gl" terrain || fail "the 3-D view chosen in the algorithm window"
# No EGL driver: the display has no OpenGL.
session "$work/nogl" 5 __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json
judge "$work/nogl" still || fail "without OpenGL"
greyed "$work/gl/list.png" "$work/nogl/list.png" 3 || fail "the 3-D entries without OpenGL"
echo OK
