#!/usr/bin/env bash
# 3-D windows with real 3-D views: a window switched to a 3-D view mode gets a view of the 3-D
# library over its canvas; presses, drags and releases in the window's 3-D child item follow the
# button state and cursor of each order of buttons, or draw the cross-hair in pointer mode;
# stereo fills the screen and leaves a 400 x 400 window when it is switched off or the window goes
# back to 2-D, and another window shows its 3-D view in half its height meanwhile; F8 switches
# stereo off; fog is switched in the view. The first image window's display gets its 3-D
# configuration from the real library: with KSM_DEBUG its report, without OpenGL a configuration
# that says so. An algorithm whose layers are all off shows the view's report "Process Error - No
# active layer". Z scale, Z offset and transparency typed in the 3-D settings redraw the view at
# the new values; a stop while the view reads its terrain leaves nothing pending; in pointer mode
# the window shows the application's cursor while its view refines.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA/ksmde"
work=$(mktemp -d "${KSMTMP:-/tmp}/gk3d.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$data"/rgb "$data"/rgb.kss "$data"/rgb.alg "$work/"
"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
d3 press 0
d3 press 2
d3 release 0
d3 release 2
d3 press 2
d3 press 0
d3 drag 2 0 15 25
d3 release 0
d3 release 2
d3 stereo
d3 mode 3
d3 press 0
d3 press 2
d3 release 2
d3 release 0
d3 press 2
d3 press 0
d3 release 0
d3 release 2
d3 flythrough
d3 mode 2
d3 flythrough
cb set_mode_pointer_cb
d3 press 0 0 30 40
d3 drag 0 0 31 41
d3 release 0 0 31 41
d3 press 0 4 30 40
d3 release 0 4 30 40
d3 fog
d3 resurface
d3 stereo
d3 stereo
STEPS

# The preferences' frame rate reaches the library at start-up; the rest is the window's.
got=$(grep -E '^(step: d3|d3: |stereo: )' "$work/out.txt" | sed 's/^step: //')
want='d3 press 0
d3: state 1 cursor Hand
d3 press 2
d3: state 3 cursor 3DRotate
d3 release 0
d3: state 5 cursor 3DZoom
d3 release 2
d3: state 0 cursor Hand
d3 press 2
d3: state 5 cursor 3DZoom
d3 press 0
d3: state 4 cursor InOut
d3 drag 2 0 15 25
d3: state 4 cursor InOut
d3 release 0
d3: state 5 cursor 3DZoom
d3 release 2
d3: state 0 cursor Hand
d3 stereo
stereo: switched  window 800 800
d3: state 0 cursor Hand
d3 mode 3
d3: state 0 cursor Hand
d3 press 0
d3: state 1 cursor InOut
d3 press 2
d3: state 2 cursor UpDown
d3 release 2
d3: state 1 cursor InOut
d3 release 0
d3: state 0 cursor InOut
d3 press 2
d3: state 6 cursor UpDown
d3 press 0
d3: state 2 cursor UpDown
d3 release 0
d3: state 6 cursor UpDown
d3 release 2
d3: state 0 cursor InOut
d3 flythrough
d3: state 0 cursor InOut
d3 mode 2
d3: state 0 cursor InOut
d3 flythrough
d3: state 0 cursor InOut
d3 press 0 0 30 40
d3: state 0 cursor Pointer
d3 drag 0 0 31 41
d3: state 0 cursor Pointer
d3 release 0 0 31 41
d3: state 0 cursor Pointer
d3 press 0 4 30 40
d3: state 1 cursor Hand
d3 release 0 4 30 40
d3: state 0 cursor Hand
d3 fog
d3: state 0 cursor Hand
d3 resurface
d3: state 0 cursor Hand
d3 stereo
stereo: switched  window 400 400
d3: state 0 cursor Hand
d3 stereo
stereo: switched  window 800 800
d3: state 0 cursor Hand'
diff <(echo "$want") <(echo "$got" | head -n "$(echo "$want" | wc -l)") >&2 ||
    fail "the 3-D window's states differ"
# The view itself: made for the window, in colour fill without stereo or fog at first; stereo
# on, off and on again; fog on after the fog switch.
views=$(grep '^view3d: ' "$work/out.txt")
[[ $(sed -n 1p <<<"$views") == "view3d: draw 7 stereo 0 fog 0 0.1 lights 1 bbox 0 grid "* ]] ||
    fail "the first view: $(sed -n 1p <<<"$views")"
[[ $(grep -c 'stereo 0 fog 0' <<<"$views") == 9 ]] || fail "stereo came on before it was asked"
after_fog=$(sed -n '/^step: d3 fog$/,$p' "$work/out.txt" | grep '^view3d: ' | head -1)
[[ $after_fog == *" fog 1 "* ]] || fail "fog: $after_fog"
last=$(tail -1 <<<"$views")
[[ $last == *" stereo 3 "* ]] || fail "stereo at the end: $last"
# Full-screen stereo through the view menus' switch: while window 1 shows stereo, window 2 shows
# its 3-D view in half its height and gets it back on its way to 2-D; window 1, switched to 2-D
# from stereo, is left 400 x 400 in the top-left corner as stereo's own switch leaves it, its
# canvas with it.
"$probe" >"$work/full.txt" 2>"$work/full_err.txt" <<STEPS || fail "probe: $(err_report "$work/full_err.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
d3 switch 2
d3 stereo
window-at 0 0 320 256
open $work/rgb.alg
idle
d3 switch 2
d3 switch 0
item windows_menu 1 : rgb.alg
d3 switch 0
state
STEPS
got=$(grep -E '^(switch:|stereo:|size [0-9])' "$work/full.txt" | sed 's/^switch: window //')
[[ $got == "320 256 at 2 542
stereo: switched  window 800 800
320 128 at 2 670
320 256 at 2 542
400 400 at 2 396
size 1: 400 400
size 2: 320 256" ]] || fail "full-screen stereo and the switch: $got"
# F8 in a window whose view shows stereo switches it off and announces the view change; with
# stereo off it does nothing.
"$probe" >"$work/f8.txt" 2>"$work/f8_err.txt" <<STEPS || fail "probe: $(err_report "$work/f8_err.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
d3 stereo
key F8
d3 idle
key F8
d3 idle
STEPS
got=$(awk '/^step: key F8$/ {k++; print "key"; next} /^step: / {k = 0} k && /^notify: 0x20 /' \
    "$work/f8.txt")
[[ $got == "key
notify: 0x20 refresh
key" ]] || fail "F8 announcements: $got"
[[ $(grep '^view3d: ' "$work/f8.txt" | cut -d' ' -f4-5 | tail -3 | tr '\n' ' ') == "stereo 3 stereo 0 stereo 0 " ]] ||
    fail "F8: $(grep '^view3d: ' "$work/f8.txt")"
# The view's settings go with the algorithm: saved from the view with fog switched on, the
# file's 3-D block has the fog; switched off again and the window back in 2-D, a save there
# has it off (a flag that is off is not written), as the view last showed it. (The loaded
# algorithm has no 3-D block.)
"$probe" >"$work/kept.txt" 2>"$work/kept_err.txt" <<STEPS || fail "probe: $(err_report "$work/kept_err.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
d3 fog
cb save_alg_as_cb
chooser-ok $work/fog.alg
d3 fog
d3 switch 0
cb save_alg_as_cb
chooser-ok $work/nofog.alg
STEPS
# A field of the 3-D block of an algorithm file.
d3field() { awk -v k="$2" '/^\tThreeDInfo Begin$/ {on = 1} /^\tThreeDInfo End$/ {on = 0}
    on && $1 == k {print $3}' "$1"; }
! grep -q ThreeDInfo "$work/rgb.alg" || fail "the loaded algorithm has a 3-D block"
[[ $(grep '^view3d' "$work/kept.txt" | cut -d' ' -f1-7) == "view3d: draw 7 stereo 0 fog 1
view3d: draw 7 stereo 0 fog 0
view3d: none" ]] || fail "fog and the switch: $(grep '^view3d' "$work/kept.txt")"
[[ $(d3field "$work/fog.alg" Fog) == Yes && $(d3field "$work/fog.alg" DrawMode) == Colorfill ]] ||
    fail "saved from the view: $(sed -n '/ThreeDInfo Begin/,/ThreeDInfo End/p' "$work/fog.alg")"
[[ $(d3field "$work/nofog.alg" DrawMode) == Colorfill && -z $(d3field "$work/nofog.alg" Fog) ]] ||
    fail "saved in 2-D: $(sed -n '/ThreeDInfo Begin/,/ThreeDInfo End/p' "$work/nofog.alg")"

# The display's 3-D configuration, probed once when its first image window opens.
config_of() {
    "$probe" 2>"$work/config_err.txt" <<STEPS
window-at 0 0 320 256
state
STEPS
}
got=$(KSM_DEBUG=1 config_of | grep '^device ')
[[ $got == "device primary: 3-D configuration probed, OpenGL supported 1" ]] || fail "config: $got"
grep -q '^OpenGL Config$' "$work/config_err.txt" || fail "no configuration report"
grep -q 'GL_MAX_TEXTURE_SIZE: ' "$work/config_err.txt" || fail "no texture size in the report"
got=$(__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json config_of | grep '^device ')
[[ $got == "device primary: 3-D configuration probed, OpenGL supported 0" ]] ||
    fail "config without OpenGL: $got"
# The Olinda terrain in a 3-D view mode: the window shows the view's picture, not the 2-D one.
"$KESTRUM_SOURCE_DIR/scripts/make_olinda_3d.sh" "$KSMTMP/../olinda3d"
"$probe" >"$work/olinda.txt" 2>"$work/olinda_err.txt" <<STEPS || fail "probe: $(err_report "$work/olinda_err.txt")"
window-at 0 0 480 360
open $KSMTMP/../olinda3d/olinda.alg
idle
snapshot image "$work/flat.png"
d3 idle
snapshot image "$work/terrain.png"
STEPS
[[ $(grep -c '^snapshot: written' "$work/olinda.txt") == 2 ]] || fail "snapshots: $(cat "$work/olinda.txt")"
/usr/bin/python3 - "$work" <<'PY' || fail "the 3-D window"
import subprocess, sys
import numpy as np
w = sys.argv[1]
def read(name):
    ppm = subprocess.run(["pngtopnm", f"{w}/{name}.png"], capture_output=True, check=True).stdout
    magic, width, height, depth, data = ppm.split(maxsplit=4)
    width, height = int(width), int(height)
    return np.frombuffer(data[-width * height * 3:], np.uint8).reshape(height, width, 3).astype(int)
flat, terrain = read("flat"), read("terrain")
background = (terrain.max(2) == 0).mean()  # the view's black sky around the terrain
changed = (np.abs(flat - terrain).max(2) > 16).mean()
print(f"3-D window: {100 * background:.1f} % background, {100 * changed:.1f} % changed from 2-D")
sys.exit(0 if 0.2 < background < 0.9 and changed > 0.5 and (flat.max(2) == 0).mean() < 0.05 else 1)
PY

# A 3-D view is processed on its square grid of whole tiles at the terrain detail (one tile,
# 128 x 128, by default), not at the window's size: the window's algorithm is refitted to the grid
# when the window comes to 3-D, whether it is switched there or opened in 3-D, and again when the
# window is resized. The switched window (fitted to the square terrain as it opened in 2-D) shows
# the frame of a window of its size opened in 3-D.
sed 's/^\tSuperSampling\t= NearestNeighbour$/&\n\tViewMode\t= Perspective3D/' \
    "$KSMTMP/../olinda3d/olinda.alg" >"$work/in3d.alg"
grep -q 'ViewMode' "$work/in3d.alg" || fail "no view mode in the algorithm"
fit_run() { # name, window size, algorithm, steps after the view's processing
    "$probe" >"$work/$1.txt" 2>"$work/$1_err.txt" <<STEPS || fail "probe: $(err_report "$work/$1_err.txt")"
window-at 0 0 $2
open $3
idle
d3 fit
d3 idle
snapshot image "$work/$1.png"
$4
STEPS
}
fit_run switched "480 360" "$KSMTMP/../olinda3d/olinda.alg" "set-size 400 300
idle
d3 fit"
fit_run opened "360 360" "$work/in3d.alg" ""
[[ $(grep '^d3-fit' "$work/switched.txt") == "d3-fit: canvas 360 360 output 128 128 grid 128 128
d3-fit: canvas 400 300 output 128 128 grid 128 128" ]] ||
    fail "switched to 3-D: $(grep '^d3-fit' "$work/switched.txt")"
[[ $(grep '^d3-fit' "$work/opened.txt") == "d3-fit: canvas 360 360 output 128 128 grid 128 128" ]] ||
    fail "opened in 3-D: $(grep '^d3-fit' "$work/opened.txt")"
cmp -s "$work/switched.png" "$work/opened.png" || fail "the switched window's frame is not the opened one's"

# Z scale, Z offset and transparency typed in the 3-D settings redraw the view at the new values:
# each frame is, pixel for pixel, the one of a window opened with them in its algorithm. The view knows the
# window's current surface by the number its processing gave it: in an algorithm whose first
# surface is off and whose second is made current (and collapsed in the tree), the same typing
# gives the same frames, and resurfacing places the eye as it does over the one-surface terrain.
olinda=$KSMTMP/../olinda3d
sed 's/^\t\tColorMode\t= RGB$/&\n\t\tZScale\t= 200/' "$olinda/olinda.alg" >"$work/z200.alg"
sed 's/^\t\tColorMode\t= RGB$/&\n\t\tZScale\t= 200\n\t\tZOffset\t= 30/' "$olinda/olinda.alg" \
    >"$work/z200_30.alg"
sed 's/^\t\tZOffset\t= 30$/&\n\t\tTransparency\t= 0.5/' "$work/z200_30.alg" >"$work/z200_30_t50.alg"
/usr/bin/python3 - "$olinda/olinda.alg" "$work/second.alg" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
m = re.search(r"\tSurface Begin\n.*?\tSurface End\n", text, re.S)
off = m.group(0).replace('\t\tName\t= "olinda"\n', '\t\tName\t= "off"\n\t\tTurnedOff\t= Yes\n')
open(sys.argv[2], "w").write(text[:m.start()] + off + m.group(0) + text[m.end():])
PY
typed() { # name, algorithm, steps that make the surface current
    "$probe" >"$work/$1.txt" 2>"$work/$1_err.txt" <<STEPS || fail "probe: $(err_report "$work/$1_err.txt")"
window-at 0 0 480 360
open $2
idle
d3 idle
cb edit_alg_cb
$3
d3set
snapshot image "$work/$1_first.png"
field zscale_text 200
d3 idle
snapshot image "$work/$1_z200.png"
field zoffset_text 30
d3 idle
snapshot image "$work/$1_z200_30.png"
field transp_text 50
d3 idle
snapshot image "$work/$1_z200_30_t50.png"
d3 resurface
cb save_alg_as_cb
chooser-ok $work/$1_saved.alg
STEPS
}
typed typed "$olinda/olinda.alg" ""
typed second "$work/second.alg" "alg-select 5"
grep -q '^tree: 5 S \[RGB\]: olinda \[selected\]$' "$work/second.txt" ||
    fail "second surface: $(grep '^tree: ' "$work/second.txt")"
for alg in z200 z200_30 z200_30_t50; do
    "$probe" >"$work/$alg.txt" 2>"$work/${alg}_err.txt" <<STEPS || fail "probe: $(err_report "$work/${alg}_err.txt")"
window-at 0 0 480 360
open $work/$alg.alg
idle
d3 idle
snapshot image "$work/opened_$alg.png"
STEPS
done
[[ $(grep -c '^snapshot: written' "$work"/{typed,second,z200,z200_30,z200_30_t50}.txt |
    cut -d: -f2 | tr '\n' ' ') == "4 4 1 1 1 " ]] ||
    fail "Z snapshots: $(grep -h '^snapshot' "$work"/{typed,second,z200,z200_30,z200_30_t50}.txt)"
! cmp -s "$work/typed_first.png" "$work/typed_z200.png" || fail "the Z scale left the frame alone"
! cmp -s "$work/typed_z200.png" "$work/typed_z200_30.png" || fail "the Z offset left the frame alone"
! cmp -s "$work/typed_z200_30.png" "$work/typed_z200_30_t50.png" ||
    fail "the transparency left the frame alone"
for alg in z200 z200_30 z200_30_t50; do
    for run in typed second; do
        cmp -s "$work/${run}_$alg.png" "$work/opened_$alg.png" ||
            fail "$run $alg: not the frame of $alg.alg"
    done
done
eye() { sed -n '/^\t\tEyeXYZ\t\t= {$/{n;p;q}' "$1"; }
[[ -n $(eye "$work/typed_saved.alg") && $(eye "$work/second_saved.alg") == $(eye "$work/typed_saved.alg") ]] ||
    fail "resurfaced eye: $(eye "$work/second_saved.alg"), over one surface $(eye "$work/typed_saved.alg")"
# A Z scale typed for every surface while the current one is not shown waits in the algorithm
# (the view knows no current surface then); a look-up table loaded into the window once the
# shown surface is current redraws the view's transforms, as a new surface's table does: the
# frame is then the one of the Z scale.
"$probe" >"$work/pending.txt" 2>"$work/pending_err.txt" <<STEPS || fail "probe: $(err_report "$work/pending_err.txt")"
window-at 0 0 480 360
open $work/second.alg
idle
d3 idle
cb edit_alg_cb
d3set
press gang_surfaces
field zscale_text 200
d3 idle
snapshot image "$work/pending_typed.png"
alg-select 5
d3 idle
snapshot image "$work/pending_current.png"
alg-cmd alg_toolbar_new_surface
d3 idle
snapshot image "$work/pending_added.png"
STEPS
[[ $(grep -c '^snapshot: written' "$work/pending.txt") == 3 ]] ||
    fail "pending snapshots: $(grep '^snapshot' "$work/pending.txt")"
cmp -s "$work/pending_typed.png" "$work/typed_first.png" ||
    fail "the Z scale typed with no current surface shown was applied at once"
cmp -s "$work/pending_current.png" "$work/typed_first.png" ||
    fail "making the shown surface current applied the Z scale"
cmp -s "$work/pending_added.png" "$work/opened_z200.png" ||
    fail "the new surface's look-up table left the view's transforms alone"
# A stop while the view reads its terrain: nothing is left pending, the unfinished terrain is not
# shown, and a refresh reads it again. In pointer mode the window's poll shows the application's
# cursor while the view refines, and the pointer otherwise (after the stop too).
"$probe" >"$work/stopped.txt" 2>"$work/stopped_err.txt" <<STEPS || fail "probe: $(err_report "$work/stopped_err.txt")"
window-at 0 0 480 360
cb set_mode_pointer_cb
open $olinda/olinda.alg
idle
d3 mode 2
cb stop_cb
d3 idle
d3 poll
snapshot image "$work/stopped.png"
cb refresh_cb
d3 idle
snapshot image "$work/refreshed.png"
d3set
field zscale_text 200
d3 poll
d3 idle
d3 poll
STEPS
[[ $(grep '^d3-idle' "$work/stopped.txt") == "d3-idle: busy 0 refining 0
d3-idle: busy 0 refining 0
d3-idle: busy 0 refining 0" ]] || fail "after the stop: $(grep '^d3-idle' "$work/stopped.txt")"
[[ $(grep -A1 '^step: d3 poll$' "$work/stopped.txt" | grep '^d3: ') == "d3: state 0 cursor Pointer
d3: state 0 cursor Application
d3: state 0 cursor Pointer" ]] || fail "polled cursors: $(grep -A1 '^step: d3 poll$' "$work/stopped.txt")"
/usr/bin/python3 - "$work" <<'PY' || fail "the stopped view"
import subprocess, sys
import numpy as np
w = sys.argv[1]
def terrain(name):
    ppm = subprocess.run(["pngtopnm", f"{w}/{name}.png"], capture_output=True, check=True).stdout
    magic, width, height, depth, data = ppm.split(maxsplit=4)
    width, height = int(width), int(height)
    return (np.frombuffer(data[-width * height * 3:], np.uint8).reshape(-1, 3).max(1) > 0).mean()
stopped, refreshed = terrain("stopped"), terrain("refreshed")
print(f"terrain: {100 * stopped:.1f} % stopped, {100 * refreshed:.1f} % refreshed")
sys.exit(0 if stopped == 0 and refreshed > 0.1 else 1)
PY

# The progress dialog of 3-D processing. Shown while a 3-D view processes, it is gone once the
# processing is over (the events run while the dialog is being made, the processing's own end
# among them, once left dialogs behind).
"$probe" >"$work/processed.txt" 2>"$work/processed_err.txt" <<STEPS ||
window-at 0 0 320 256
open $work/rgb.alg
idle
d3 mode 2
d3 idle
wait 500
d3 idle
d3-progress show
STEPS
    fail "probe: $(err_report "$work/processed_err.txt")"
[[ $(grep '^d3-progress' "$work/processed.txt") == "d3-progress: none" ]] ||
    fail "progress dialog after processing: $(grep '^d3-progress' "$work/processed.txt")"
# Driven by hand, on a window that processes in 2-D so that no processing of its own comes
# between the steps: none at first; opened over the
# window with its own title and label whatever label it is given, with only a Close button;
# the opening's 0 is not drawn, other values are; opening again makes a new one; 100 in all
# three values closes it, as closing does.
"$probe" >"$work/progress.txt" 2>"$work/progress_err.txt" <<STEPS ||
window-at 0 0 320 256
open $work/rgb.alg
idle
d3-progress show
d3-progress open Processing Image Data
d3-progress update 0 0 0
d3-progress update 40 0 0
d3-progress open again
d3-progress update 100 100 0
d3-progress update 100 100 100
d3-progress open
d3-progress close
STEPS
    fail "probe: $(err_report "$work/progress_err.txt")"
shown='open title Processing Image label 3D Processing... stop hidden close shown'
[[ $(grep '^d3-progress' "$work/progress.txt" | sed 's/^d3-progress: //') == "none
$shown draws 1 centred yes
$shown draws 1 centred yes
$shown draws 2 centred yes
$shown draws 1 centred yes
$shown draws 2 centred yes
none
$shown draws 1 centred yes
none" ]] || fail "progress dialog: $(grep '^d3-progress' "$work/progress.txt")"

# Every layer off: the view does not start, and its report is shown over the window.
cp "$data"/rgb.alg "$work/off.alg"
/usr/bin/python3 - "$work/off.alg" <<'PY'
import re, sys
p = sys.argv[1]
text = open(p).read()
text = re.sub(r"(\t+)Stream Begin\n", lambda m: m.group(0) + m.group(1) + "\tTurnedOff\t= Yes\n", text)
open(p, "w").write(text)
PY
grep -q "TurnedOff" "$work/off.alg" || fail "no layer turned off"
"$probe" >"$work/off.txt" 2>"$work/off_err.txt" <<STEPS || fail "probe: $(err_report "$work/off_err.txt")"
window-at 0 0 320 256
open $work/off.alg
idle
d3 idle
STEPS
grep -qF 'notice: Process Error - No active layer' "$work/off.txt" ||
    fail "no report of the view: $(grep '^notice' "$work/off.txt")"
echo OK
