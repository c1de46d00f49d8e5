#!/usr/bin/env bash
# The installed main program's 3-D view on a real X server with a window manager: the shaded
# relief example (a pseudocolour surface without a height layer) opened by File > Open and
# switched to View > 3D Perspective with the keyboard shows the terrain read back from the
# screen: neither all black nor the 2-D picture, with the relief's grey levels. Where the display
# gives no OpenGL (EGL finds no driver), the View menu shows its two 3-D items greyed and every
# other item as with OpenGL; the letter of 3D Perspective does nothing (no message, and the window
# keeps its 2-D picture).
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$here/screen_3d.bash"

# One session (run on the X display): open the algorithm, capture the 2-D window, open the View
# menu and capture it, choose 3D Perspective, then capture the window every second until it holds
# a picture that is not the 2-D one, or for the seconds given; the dialogs that the switch opened
# are counted and closed.
if [[ ${1:-} == --session ]]; then
    alg=$2 out=$3 wait=$4
    screen_3d_open "$alg" "$out"
    xdotool mousemove 0 0 # (no item of the menu under the pointer)
    screen_3d_mark
    # The View menu, then 3D Perspective by its letter.
    screen_3d_view_menu 3DPERSPECTIVE
    for w in $(searched --onlyvisible --pid "$pid" || true); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null |
            grep -q '= _NET_WM_WINDOW_TYPE_DROPDOWN_MENU' &&
            xwd -silent -id "$w" | xwdtopnm 2>/dev/null | pnmtopng >"$out/menu.png"
    done
    xdotool key "$letter"
    # (a greyed item leaves its menu open)
    close_menu() { menu_shown && xdotool key Escape || true; }
    screen_3d_wait "$out" "$wait" close_menu
    exit 0
fi

screen_3d_work gk3dscreen
session "$work/gl" 30
judge "$work/gl" terrain || fail "the 3-D view on the screen"
# No EGL driver: the display has no OpenGL, and the 3-D view cannot be made.
session "$work/nogl" 5 __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json
judge "$work/nogl" flat || fail "without OpenGL"
greyed "$work/gl/menu.png" "$work/nogl/menu.png" || fail "the View menu's 3-D items without OpenGL"
echo OK
