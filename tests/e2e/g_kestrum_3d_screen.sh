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

# One session (run on the X display): open the algorithm, capture the 2-D window, open the View
# menu and capture it, choose 3D Perspective, then capture the window every second until it holds
# a picture that is not the 2-D one, or for the seconds given; the dialogs that the switch opened
# are counted and closed.
if [[ ${1:-} == --session ]]; then
    alg=$2 out=$3 wait=$4
    source "$KESTRUM_SOURCE_DIR/scripts/main_window.bash"
    bash "$KESTRUM_SOURCE_DIR/scripts/g_kestrum_session.sh" "$KESTRUM_BIN/g_kestrum" "$alg"
    main=$(main_window) || fail "no main window"
    pid=$(xdotool getwindowpid "$main" 2>/dev/null) || fail "no process of the main window"
    trap 'kill -TERM "$pid" 2>/dev/null || true' EXIT
    # (A search walks the window tree: a window that goes away meanwhile fails that search only.)
    title="^\\*\\*\\* 1 : $(basename "$alg" | sed 's/\./\\./g') \\*\\*\\*\$"
    win=
    for _ in $(seq 1 100); do
        win=$(xdotool search --name "$title" 2>/dev/null | head -1 || true)
        [[ -n $win ]] && break
        sleep 0.1
    done
    [[ -n $win ]] || fail "no image window"
    # The screen's pixels where the window is, raised over the others (a screen capture shows
    # whatever lies on top).
    capture() {
        xdotool windowraise "$win" 2>/dev/null || true
        sleep 0.3
        xwd -silent -id "$win" | xwdtopnm 2>/dev/null | pnmtopng >"$1"
    }
    shown_before=
    dialogs() { # the program's visible dialogs titled as its messages are, new since the switch
        local w
        for w in $(xdotool search --onlyvisible --pid "$pid" --name '^Kestrum' 2>/dev/null); do
            [[ " $shown_before " == *" $w "* ]] && continue
            xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null |
                grep -q '= _NET_WM_WINDOW_TYPE_DIALOG' && echo "$w"
        done
    }
    tip=$(xdotool search --onlyvisible --name '^Tip of the Day$' 2>/dev/null | head -1 || true)
    if [[ -n $tip ]]; then
        xdotool windowactivate --sync "$tip" 2>/dev/null || true
        xdotool key Escape
    fi
    capture "$out/flat.png"
    xdotool mousemove 0 0 # (no item of the menu under the pointer)
    shown_before=$(dialogs | tr '\n' ' ')
    # The View menu by Alt+V (again while it does not show: a key can come before the program is
    # ready for it), then 3D Perspective by its letter in the installed menu file.
    letter=$(awk -F'"' '/CALLBACK viewmode_cb 3DPERSPECTIVE/ {
        i = index($2, "&"); print tolower(substr($2, i + 1, 1)); exit }' "$KESTRUM/config/viewmenu.ksm")
    [[ -n $letter ]] || fail "no 3D Perspective item in the installed View menu"
    menu=
    for _ in $(seq 1 20); do
        xdotool windowactivate --sync "$main" 2>/dev/null || true
        xdotool key alt+v
        for _ in $(seq 1 60); do
            menu_shown && { menu=1; break 2; }
            sleep 0.05
        done
    done
    [[ -n $menu ]] || fail "no View menu"
    sleep 0.3
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null |
            grep -q '= _NET_WM_WINDOW_TYPE_DROPDOWN_MENU' &&
            xwd -silent -id "$w" | xwdtopnm 2>/dev/null | pnmtopng >"$out/menu.png"
    done
    xdotool key "$letter"
    for _ in $(seq 1 "$wait"); do
        sleep 1
        [[ -n $(dialogs) ]] && break
        capture "$out/view.png"
        cmp -s <(pngtopnm "$out/flat.png") <(pngtopnm "$out/view.png") || break
    done
    # (a greyed item leaves its menu open)
    menu_shown && xdotool key Escape
    sleep 2
    capture "$out/view.png"
    echo "dialogs $(dialogs | wc -l)" >"$out/dialogs.txt"
    for w in $(dialogs); do
        xwd -silent -id "$w" | xwdtopnm 2>/dev/null | pnmtopng >"$out/message.png"
        xdotool windowactivate --sync "$w" 2>/dev/null || true
        xdotool key Return
    done
    sleep 1
    capture "$out/after.png"
    exit 0
fi

work=$(mktemp -d "${KSMTMP:-/tmp}/gk3dscreen.XXXXXX")
[[ -n ${KEEP_WORK:-} ]] || trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$KSM_REGISTRY_DIR"
unset QT_QPA_PLATFORM
# The installed example beside the datasets that the suite's converter makes from the sample data.
cp "$KESTRUM/examples/olinda_relief.alg" "$work/"
"$KESTRUM/../tools/real_examples" "$KESTRUM/../sample-data/stars" "$work" >/dev/null ||
    fail "the examples' datasets"
session() { # output directory, seconds to wait for the 3-D view, environment settings
    local out=$1 wait=$2
    shift 2
    mkdir -p "$out"
    env "$@" bash "$here/own_xvfb.bash" -s "-screen 0 1024x768x24" bash "$here/under_openbox.bash" \
        bash "$0" --session "$work/olinda_relief.alg" "$out" "$wait" >"$out/log.txt" 2>&1 ||
        fail "the session: $(tail -5 "$out/log.txt")"
}
judge() { # output directory, what the window should show: terrain or flat
    /usr/bin/python3 - "$1" "$2" <<'PY'
import subprocess, sys
import numpy as np
out, want = sys.argv[1], sys.argv[2]
def read(name):
    # (a grey picture comes as a PGM: made a PPM)
    ppm = subprocess.run(f"pngtopnm {out}/{name}.png | ppmtoppm", shell=True, capture_output=True,
                         check=True).stdout
    magic, width, height, depth, data = ppm.split(maxsplit=4)
    width, height = int(width), int(height)
    return np.frombuffer(data[-width * height * 3:], np.uint8).reshape(height, width, 3).astype(int)
flat, view, after = read("flat"), read("view"), read("after")
dialogs = int(open(f"{out}/dialogs.txt").read().split()[1])
shown = view.max(2) > 0
grey = shown & (view.max(2) - view.min(2) <= 2)
levels = len(np.unique(view[grey][:, 0])) if grey.any() else 0
changed = (np.abs(flat - (view if want == "terrain" else after)).max(2) > 16).mean()
print(f"{want}: {100 * shown.mean():.1f} % drawn, {levels} grey levels, "
      f"{100 * changed:.1f} % changed from 2-D, {dialogs} dialogs")
if want == "terrain":
    ok = dialogs == 0 and 0.1 < shown.mean() < 0.9 and levels >= 32 and changed > 0.3
else:
    ok = dialogs == 0 and np.array_equal(flat, after) and (flat.max(2) > 0).mean() > 0.5
sys.exit(0 if ok else 1)
PY
}
greyed() { # the View menus of the sessions with and without OpenGL: the 3-D items greyed alone
    /usr/bin/python3 - "$1" "$2" <<'PY'
import subprocess, sys
import numpy as np
def read(path):
    ppm = subprocess.run(f"pngtopnm {path} | ppmtoppm", shell=True, capture_output=True,
                         check=True).stdout
    magic, width, height, depth, data = ppm.split(maxsplit=4)
    width, height = int(width), int(height)
    return np.frombuffer(data[-width * height * 3:], np.uint8).reshape(height, width, 3).astype(int)
gl, nogl = read(sys.argv[1]), read(sys.argv[2])
if gl.shape != nogl.shape:
    sys.exit(f"menus of {gl.shape} and {nogl.shape}")
# The runs of rows that differ: one per item drawn otherwise.
rows = np.flatnonzero((gl != nogl).any(axis=(1, 2)))
bands = np.split(rows, np.flatnonzero(np.diff(rows) > 1) + 1) if rows.size else []
darkest = [(int(gl[b].min()), int(nogl[b].min())) for b in bands]
print(f"{len(bands)} items drawn otherwise, darkest with and without OpenGL {darkest}")
# Two items, 3D Perspective and 3D Flythrough: their text black with OpenGL, grey without.
ok = len(bands) == 2 and all(g < 80 and n > g + 60 for g, n in darkest)
sys.exit(0 if ok else 1)
PY
}
session "$work/gl" 30
judge "$work/gl" terrain || fail "the 3-D view on the screen"
# No EGL driver: the display has no OpenGL, and the 3-D view cannot be made.
session "$work/nogl" 5 __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json
judge "$work/nogl" flat || fail "without OpenGL"
greyed "$work/gl/menu.png" "$work/nogl/menu.png" || fail "the View menu's 3-D items without OpenGL"
echo OK
