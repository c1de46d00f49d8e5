#!/usr/bin/env bash
# The installed main program's fly-through on a real X server with a window manager: the shaded
# relief example opened by File > Open and switched to View > 3D Flythrough with the keyboard
# shows the terrain from the eye over it, read back from the screen: the background above (the
# sky) and the relief's grey levels below; a drag with the first button from the window's centre
# to the right turns the eye, and the terrain, still shown, is another picture.
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$here/screen_3d.bash"

# One session (run on the X display): open the algorithm, choose 3D Flythrough from the View
# menu, capture the window once it is not the 2-D picture (OUT/view.png), then drag with the
# first button and hold it a second before the release, and capture it again (OUT/flown.png).
# The share of two pictures' pixels that differ by more than 16 in some colour.
turned_py='
def turned(before, after):
    return (np.abs(after - before).max(2) > 16).mean() if before.shape == after.shape else 1.0
'
if [[ ${1:-} == --session ]]; then
    alg=$2 out=$3 wait=$4
    screen_3d_open "$alg" "$out"
    xdotool mousemove 0 0 # (no item of the menu under the pointer)
    screen_3d_mark
    screen_3d_view_menu 3DFLYTHROUGH
    xdotool key "$letter"
    close_menu() { menu_shown && xdotool key Escape || true; }
    screen_3d_wait "$out" "$wait" close_menu
    # A drag from the centre to the right: the eye turns on the spot while the button is held.
    eval "$(xdotool getwindowgeometry --shell "$win")"
    xdotool mousemove --window "$win" $((WIDTH / 2)) $((HEIGHT / 2)) mousedown 1
    xdotool mousemove --window "$win" $((WIDTH / 2 + 60)) $((HEIGHT / 2))
    xdotool mousemove --window "$win" $((WIDTH / 2 + 120)) $((HEIGHT / 2))
    # (The eye turns a step at each tick of the fly-through, fewer of them a second on a loaded
    # machine: the button is held a second, and on until the picture has turned.)
    sleep 1
    while in_budget; do
        capture "$out/held.png"
        /usr/bin/python3 -c "$screen_3d_read_py$turned_py"'
sys.exit(0 if turned(read(sys.argv[1]), read(sys.argv[2])) > 0.1 else 1)' "$out/view.png" "$out/held.png" && break
        sleep 0.5
    done
    xdotool mouseup 1
    xdotool mousemove 0 0
    sleep 2
    # (what the window steadily shows, even nothing at all)
    xdotool windowraise "$win" 2>/dev/null || true
    shot "$win" "$out/flown.pnm"
    pnmtopng "$out/flown.pnm" >"$out/flown.png"
    exit 0
fi

screen_3d_work gkflythrough
session "$work/gl" 30
/usr/bin/python3 -c "$screen_3d_read_py$turned_py"'
out = sys.argv[1]
view, flown = (read(f"{out}/{n}.png") for n in ("view", "flown"))
dialogs = int(open(f"{out}/dialogs.txt").read().split()[1])
# The sky: the rows above the terrain, all of one colour; the terrain: the rows below it, drawn
# in many grey levels.
def parts(picture):
    rows = [len(np.unique(r, axis=0)) for r in picture]
    sky = next((i for i, n in enumerate(rows) if n > 1), len(rows))
    return sky, len(np.unique(picture[sky:].reshape(-1, 3), axis=0))
h = view.shape[0]
(sky, levels), (flown_sky, flown_levels) = parts(view), parts(flown)
share = turned(view, flown)
print(f"{dialogs} dialogs; first picture: sky rows 0-{sky} of {h}, {levels} colours below; "
      f"after the drag: sky rows 0-{flown_sky}, {flown_levels} colours below, "
      f"{100 * share:.1f} % changed")
ok = dialogs == 0 and all(0.1 * h < s < 0.8 * h and n >= 32
                          for s, n in ((sky, levels), (flown_sky, flown_levels))) and share > 0.1
sys.exit(0 if ok else 1)
' "$work/gl" || fail "the fly-through on the screen"
echo OK
