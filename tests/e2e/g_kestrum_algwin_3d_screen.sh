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

# One session (run on the X display): open the algorithm, capture the 2-D window, open the
# algorithm window and its view-mode list and capture the list, type the first letter of
# 3D Perspective and Return, then capture the image window every second until it holds a picture
# that is not the 2-D one, or for the seconds given; the dialogs that the choice opened are
# counted and closed.
if [[ ${1:-} == --session ]]; then
    alg=$2 out=$3 wait=$4
    source "$KESTRUM_SOURCE_DIR/scripts/main_window.bash"
    bash "$KESTRUM_SOURCE_DIR/scripts/g_kestrum_session.sh" "$KESTRUM_BIN/g_kestrum" "$alg"
    main=$(main_window) || fail "no main window"
    pid=$(xdotool getwindowpid "$main" 2>/dev/null) || fail "no process of the main window"
    trap 'kill -TERM "$pid" 2>/dev/null || true' EXIT
    find_window() { # the first visible window of the program whose title matches, waited for
        local w=
        for _ in $(seq 1 100); do
            w=$(xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | head -1 || true)
            [[ -n $w ]] && break
            sleep 0.1
        done
        echo "$w"
    }
    # (A search walks the window tree: a window that goes away meanwhile fails that search only.)
    title="^\\*\\*\\* 1 : $(basename "$alg" | sed 's/\./\\./g') \\*\\*\\*\$"
    win=
    for _ in $(seq 1 100); do
        win=$(xdotool search --name "$title" 2>/dev/null | head -1 || true)
        [[ -n $win ]] && break
        sleep 0.1
    done
    [[ -n $win ]] || fail "no image window"
    capture() { # the screen's pixels where the image window is, raised over the others
        xdotool windowraise "$win" 2>/dev/null || true
        sleep 0.3
        xwd -silent -id "$win" | xwdtopnm 2>/dev/null | pnmtopng >"$1"
    }
    shown_before=
    dialogs() { # the program's visible dialogs titled as its messages are, new since the choice
        local w
        for w in $(xdotool search --all --onlyvisible --pid "$pid" --name '^Kestrum' 2>/dev/null); do
            [[ " $shown_before " == *" $w "* ]] && continue
            xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null |
                grep -q '= _NET_WM_WINDOW_TYPE_DIALOG' && echo "$w"
        done
        return 0
    }
    popups() { # the program's visible pop-up windows (menus and option lists): not managed
        local w
        for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
            xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && echo "$w"
        done
        return 0
    }
    tip=$(xdotool search --onlyvisible --name '^Tip of the Day$' 2>/dev/null | head -1 || true)
    if [[ -n $tip ]]; then
        xdotool windowactivate --sync "$tip" 2>/dev/null || true
        xdotool key Escape
    fi
    capture "$out/flat.png"
    xdotool mousemove 0 0 # (no entry of a list under the pointer)
    # Edit > Algorithm... by Alt+E (again while no menu shows: a key can come before the program
    # is ready for it) and the item's letter in the installed menu file.
    letter=$(awk -F'"' '/CALLBACK edit_alg_cb/ {
        i = index($2, "&"); print tolower(substr($2, i + 1, 1)); exit }' "$KESTRUM/config/editmenu.ksm")
    [[ -n $letter ]] || fail "no Algorithm item in the installed Edit menu"
    menu=
    for _ in $(seq 1 20); do
        xdotool windowactivate --sync "$main" 2>/dev/null || true
        xdotool key alt+e
        for _ in $(seq 1 60); do
            menu_shown && { menu=1; break 2; }
            sleep 0.05
        done
    done
    [[ -n $menu ]] || fail "no Edit menu"
    sleep 0.3
    xdotool key "$letter"
    algwin=$(find_window '^Algorithm$')
    [[ -n $algwin ]] || fail "no algorithm window"
    shown_before=$(dialogs | tr '\n' ' ')
    # The view-mode option, at the left of the window's bottom row, opened by a click.
    list=
    for _ in $(seq 1 20); do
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
    for _ in $(seq 1 "$wait"); do
        sleep 1
        [[ -n $(dialogs) ]] && break
        capture "$out/view.png"
        cmp -s <(pngtopnm "$out/flat.png") <(pngtopnm "$out/view.png") || break
    done
    [[ -n $(popups) ]] && xdotool key Escape
    sleep 2
    capture "$out/view.png"
    echo "dialogs $(dialogs | wc -l)" >"$out/dialogs.txt"
    for w in $(dialogs); do
        xdotool windowactivate --sync "$w" 2>/dev/null || true
        xdotool key Return
    done
    sleep 1
    capture "$out/after.png"
    exit 0
fi

work=$(mktemp -d "${KSMTMP:-/tmp}/gkalgwin3d.XXXXXX")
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
read_py='
import subprocess
import numpy as np
def read(path):
    # (a grey picture comes as a PGM: made a PPM)
    ppm = subprocess.run(f"pngtopnm {path} | ppmtoppm", shell=True, capture_output=True,
                         check=True).stdout
    magic, width, height, depth, data = ppm.split(maxsplit=4)
    width, height = int(width), int(height)
    return np.frombuffer(data[-width * height * 3:], np.uint8).reshape(height, width, 3).astype(int)
'
judge() { # output directory, what the image window should show: terrain or flat
    /usr/bin/python3 -c "$read_py"'
import sys
out, want = sys.argv[1], sys.argv[2]
flat, view, after = (read(f"{out}/{n}.png") for n in ("flat", "view", "after"))
dialogs = int(open(f"{out}/dialogs.txt").read().split()[1])
shown = view.max(2) > 0
grey = shown & (view.max(2) - view.min(2) <= 2)
levels = len(np.unique(view[grey][:, 0])) if grey.any() else 0
changed = (np.abs(flat - view).max(2) > 16).mean()
print(f"{want}: {100 * shown.mean():.1f} % drawn, {levels} grey levels, "
      f"{100 * changed:.1f} % changed from 2-D, {dialogs} dialogs")
if want == "terrain":
    ok = dialogs == 0 and 0.1 < shown.mean() < 0.9 and levels >= 32 and changed > 0.3
else:
    ok = dialogs == 0 and np.array_equal(flat, view) and np.array_equal(flat, after) and \
        (flat.max(2) > 0).mean() > 0.5
sys.exit(0 if ok else 1)
' "$1" "$2"
}
greyed() { # the view-mode lists of the sessions with and without OpenGL: the 3-D entries alone
    /usr/bin/python3 -c "$read_py"'
import sys
gl, nogl = read(sys.argv[1]), read(sys.argv[2])
if gl.shape != nogl.shape:
    sys.exit(f"lists of {gl.shape} and {nogl.shape}")
# The runs of rows that differ: one per entry drawn otherwise.
rows = np.flatnonzero((gl != nogl).any(axis=(1, 2)))
bands = np.split(rows, np.flatnonzero(np.diff(rows) > 1) + 1) if rows.size else []
darkest = [(int(gl[b].min()), int(nogl[b].min())) for b in bands]
print(f"{len(bands)} entries drawn otherwise, darkest with and without OpenGL {darkest}, "
      f"from row {rows.min() if rows.size else -1} of {gl.shape[0]}")
# Two entries, the last two: their text black with OpenGL, grey without.
ok = len(bands) == 2 and rows.min() >= gl.shape[0] // 3 and \
    all(g < 80 and n > g + 60 for g, n in darkest)
sys.exit(0 if ok else 1)
' "$1" "$2"
}
session "$work/gl" 30
judge "$work/gl" terrain || fail "the 3-D view chosen in the algorithm window"
# No EGL driver: the display has no OpenGL.
session "$work/nogl" 5 __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json
judge "$work/nogl" flat || fail "without OpenGL"
greyed "$work/gl/list.png" "$work/nogl/list.png" || fail "the 3-D entries without OpenGL"
echo OK
