# The parts of the 3-D screen tests (g_kestrum_3d_screen.sh, g_kestrum_algwin_3d_screen.sh,
# g_kestrum_flythrough_screen.sh) that they share: sourced by a test script, which gives fail()
# and here (its own folder).
#
# In a session (on the X display), screen_3d_open ALG OUT starts the installed main program on
# the algorithm (with the window waits of window_waits.bash) and sets main, pid and win (the main
# window, its process and the image window), with capture FILE (the image window's pixels on the
# screen), settled FILE (the same once the picture is drawn) and dialogs (the program's message
# dialogs that were not showing at the last screen_3d_mark); it takes OUT/flat.png settled. After
# the test's keys, screen_3d_wait OUT SECONDS CLOSE captures the window each second until it is
# not the 2-D picture (or a message shows), runs CLOSE (which closes a menu or list left open),
# then takes OUT/view.png settled, counts the messages into OUT/dialogs.txt, answers them and
# takes OUT/after.png settled.
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
screen_3d_open() {
    local alg=$1 out=$2
    source "$KESTRUM_SOURCE_DIR/scripts/main_window.bash"
    source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
    bash "$KESTRUM_SOURCE_DIR/scripts/g_kestrum_session.sh" "$KESTRUM_BIN/g_kestrum" "$alg"
    main=$(main_window) || fail "no main window"
    pid=$(xdotool getwindowpid "$main" 2>/dev/null) || fail "no process of the main window"
    own_process "$pid"
    trap 'signal_own TERM "$pid"' EXIT
    # (A search walks the window tree: a window that goes away meanwhile fails that search only.
    # The window shown: the toolkit may make and drop windows of the same name as it starts.)
    local title="^\\*\\*\\* 1 : $(basename "$alg" | sed 's/\./\\./g') \\*\\*\\*\$"
    win=
    while in_budget; do
        win=$(searched --onlyvisible --name "$title" | head -1 || true)
        [[ -n $win ]] && break
        sleep 0.1
    done
    [[ -n $win ]] || fail "no image window"
    shown_before=
    local tip
    tip=$(searched --onlyvisible --name '^Tip of the Day$' | head -1 || true)
    if [[ -n $tip ]]; then
        xdotool windowactivate --sync "$tip" 2>/dev/null || true
        xdotool key Escape
    fi
    settled "$out/flat.png"
}
# The screen's pixels where the image window is, raised over the others (a screen capture shows
# whatever lies on top).
capture() {
    xdotool windowraise "$win" 2>/dev/null || true
    sleep 0.3
    xwd -silent -id "$win" | xwdtopnm 2>/dev/null | pnmtopng >"$1"
}
# The window's picture once drawn (a picture is drawn line by line, slowly on a busy machine):
# raised, its steady picture (shot, of window_waits.bash) once it shows something.
settled() {
    while in_budget; do
        xdotool windowraise "$win" 2>/dev/null || true
        sleep 0.3
        shot "$win" "$1.pnm" || break
        [[ $(ppmtopgm "$1.pnm" | pamsumm -max -brief 2>/dev/null) != 0 ]] && break
        sleep 0.5
    done
    pnmtopng "$1.pnm" >"$1"
    rm -f "$1.pnm"
}
dialogs() { # the program's visible dialogs titled as its messages are, new since the mark
    local w
    for w in $(searched --all --onlyvisible --pid "$pid" --name '^Kestrum' || true); do
        [[ " $shown_before " == *" $w "* ]] && continue
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null |
            grep -q '= _NET_WM_WINDOW_TYPE_DIALOG' && echo "$w"
    done
    return 0
}
screen_3d_mark() { shown_before=$(dialogs | tr '\n' ' '); }
# screen_3d_view_menu MODE opens the View menu by Alt+V (again while it does not show: a key can
# come before the program is ready for it) and sets letter, the letter of the item of the view
# mode (3DPERSPECTIVE, 3DFLYTHROUGH) in the installed menu file.
screen_3d_view_menu() {
    letter=$(awk -F'"' -v mode="$1" '$0 ~ "CALLBACK viewmode_cb " mode "( |$)" {
        i = index($2, "&"); print tolower(substr($2, i + 1, 1)); exit }' "$KESTRUM/config/viewmenu.ksm")
    [[ -n $letter ]] || fail "no $1 item in the installed View menu"
    menu alt+v || fail "no View menu"
    sleep 0.3
}
screen_3d_wait() {
    local out=$1 wait=$2 close=$3 w
    for _ in $(seq 1 "$wait"); do
        sleep 1
        [[ -n $(dialogs) ]] && break
        capture "$out/view.png"
        cmp -s <(pngtopnm "$out/flat.png") <(pngtopnm "$out/view.png") || break
    done
    $close
    sleep 2
    settled "$out/view.png"
    echo "dialogs $(dialogs | wc -l)" >"$out/dialogs.txt"
    for w in $(dialogs); do
        xwd -silent -id "$w" | xwdtopnm 2>/dev/null | pnmtopng >"$out/message.png"
        xdotool windowactivate --sync "$w" 2>/dev/null || true
        xdotool key Return
    done
    sleep 1
    settled "$out/after.png"
}

# Outside the sessions: screen_3d_work NAME makes the test's folder (work) with the installed
# shaded relief example beside the datasets the suite's converter makes from the sample data;
# session OUT SECONDS [VAR=VALUE ...] runs the script's own session under an X server of its own
# with a window manager.
screen_3d_work() {
    work=$(mktemp -d "${KSMTMP:-/tmp}/$1.XXXXXX")
    [[ -n ${KEEP_WORK:-} ]] || trap 'rm -rf "$work"' EXIT
    export XDG_RUNTIME_DIR="$work/xdg" KSM_REGISTRY_DIR="$work/registry"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    mkdir "$KSM_REGISTRY_DIR"
    unset QT_QPA_PLATFORM
    cp "$KESTRUM/examples/olinda_relief.alg" "$work/"
    "$KESTRUM/../tools/real_examples" "$KESTRUM/../sample-data/stars" "$work" >/dev/null ||
        fail "the examples' datasets"
}
session() {
    local out=$1 wait=$2
    shift 2
    mkdir -p "$out"
    env "$@" bash "$here/own_xvfb.bash" -s "-screen 0 1024x768x24" bash "$here/under_openbox.bash" \
        bash "$0" --session "$work/olinda_relief.alg" "$out" "$wait" >"$out/log.txt" 2>&1 ||
        fail "the session: $(err_report "$out/log.txt")"
}
screen_3d_read_py='
import shlex, subprocess, sys
import numpy as np
def read(path):
    # (a grey picture comes as a PGM: made a PPM)
    ppm = subprocess.run(f"pngtopnm {shlex.quote(path)} | ppmtoppm", shell=True,
                         capture_output=True, check=True).stdout
    magic, width, height, depth, data = ppm.split(maxsplit=4)
    width, height = int(width), int(height)
    return np.frombuffer(data[-width * height * 3:], np.uint8).reshape(height, width, 3).astype(int)
'
# judge OUT WANT: the session's pictures show the terrain (WANT terrain: drawn in part, with the
# relief's grey levels, mostly changed from 2-D, no message) or stay flat (WANT flat: the 2-D
# picture after as before, no message; WANT still: the same, and the picture the wait ended on
# too).
judge() {
    /usr/bin/python3 -c "$screen_3d_read_py"'
out, want = sys.argv[1], sys.argv[2]
flat, view, after = (read(f"{out}/{n}.png") for n in ("flat", "view", "after"))
dialogs = int(open(f"{out}/dialogs.txt").read().split()[1])
shown = view.max(2) > 0
grey = shown & (view.max(2) - view.min(2) <= 2)
levels = len(np.unique(view[grey][:, 0])) if grey.any() else 0
changed = (np.abs(flat - (view if want == "terrain" else after)).max(2) > 16).mean()
differ = np.flatnonzero((flat != after).any(axis=(1, 2)))  # rows of the 2-D and last pictures
span = [int(differ[0]), int(differ[-1])] if differ.size else []
print(f"{want}: {100 * shown.mean():.1f} % drawn, {levels} grey levels, "
      f"{100 * changed:.1f} % changed from 2-D, {dialogs} dialogs "
      f"(2-D: {100 * (flat.max(2) > 0).mean():.1f} % drawn; after: "
      f"{100 * (after.max(2) > 0).mean():.1f} % drawn, rows {span} differ)")
if want == "terrain":
    ok = dialogs == 0 and 0.1 < shown.mean() < 0.9 and levels >= 32 and changed > 0.3
else:
    ok = dialogs == 0 and np.array_equal(flat, after) and (flat.max(2) > 0).mean() > 0.5 and \
        (want != "still" or np.array_equal(flat, view))
sys.exit(0 if ok else 1)
' "$1" "$2"
}
# greyed GL NOGL [FROM]: two captures of a menu or list, with and without OpenGL, differ in two
# entries alone (from the FROM-th part of its height down, if given), black with OpenGL and grey
# without.
greyed() {
    /usr/bin/python3 -c "$screen_3d_read_py"'
gl, nogl = read(sys.argv[1]), read(sys.argv[2])
start = gl.shape[0] // int(sys.argv[3]) if len(sys.argv) > 3 else 0
if gl.shape != nogl.shape:
    sys.exit(f"captures of {gl.shape} and {nogl.shape}")
# The runs of rows that differ: one per entry drawn otherwise.
rows = np.flatnonzero((gl != nogl).any(axis=(1, 2)))
bands = np.split(rows, np.flatnonzero(np.diff(rows) > 1) + 1) if rows.size else []
darkest = [(int(gl[b].min()), int(nogl[b].min())) for b in bands]
print(f"{len(bands)} entries drawn otherwise, darkest with and without OpenGL {darkest}, "
      f"from row {rows.min() if rows.size else -1} of {gl.shape[0]}")
ok = len(bands) == 2 and rows.min() >= start and all(g < 80 and n > g + 60 for g, n in darkest)
sys.exit(0 if ok else 1)
' "$@"
}
