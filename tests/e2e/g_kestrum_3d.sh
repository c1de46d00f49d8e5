#!/usr/bin/env bash
# 3-D windows, driven through the 3-D library's recording double: presses, drags and releases in
# the window's 3-D child item reach the library's navigation with the button state and cursor of
# each order of buttons, or draw the cross-hair in pointer mode; stereo is refused on a view
# that cannot show it and leaves a 400 x 400 window when it is switched off; the fly-through
# switch, fog and resurfacing call the library in order. The first image window's display gets
# its 3-D configuration from the real library: with KSM_DEBUG its report, without OpenGL a
# configuration that says so.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA/ksmde"
work=$(mktemp -d "${KSMTMP:-/tmp}/gk3d.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$data"/rgb "$data"/rgb.kss "$data"/rgb.alg "$work/"
"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(tail -5 "$work/err.txt")"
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
d3 stereo-capable
d3 stereo
d3 stereo
STEPS

# The preferences' frame rate reaches the library at start-up; the rest is the window's.
got=$(grep -E '^(step: d3|d3: |ksm3d: |stereo: )' "$work/out.txt" | grep -v '^ksm3d: set_frate' |
    sed 's/^step: //')
want='d3 press 0
d3: state 1 cursor Hand
ksm3d: mouse_down 2 0 10 20
d3 press 2
d3: state 3 cursor 3DRotate
ksm3d: mouse_down 2 2 10 20
d3 release 0
d3: state 5 cursor 3DZoom
ksm3d: mouse_up 2 0 10 20
d3 release 2
d3: state 0 cursor Hand
ksm3d: mouse_up 2 2 10 20
d3 press 2
d3: state 5 cursor 3DZoom
ksm3d: mouse_down 2 2 10 20
d3 press 0
d3: state 4 cursor InOut
ksm3d: mouse_down 2 0 10 20
d3 drag 2 0 15 25
d3: state 4 cursor InOut
ksm3d: mouse_move 2 0 15 25
d3 release 0
d3: state 5 cursor 3DZoom
ksm3d: mouse_up 2 0 10 20
d3 release 2
d3: state 0 cursor Hand
ksm3d: mouse_up 2 2 10 20
d3 stereo
stereo: refused Internal error: "Stereo mode is not supported on this display" window 320 256
d3: state 0 cursor Hand
d3 mode 3
d3: state 0 cursor Hand
d3 press 0
d3: state 1 cursor InOut
ksm3d: mouse_down 3 0 10 20
d3 press 2
d3: state 2 cursor UpDown
ksm3d: mouse_down 3 2 10 20
d3 release 2
d3: state 1 cursor InOut
ksm3d: mouse_up 3 2 10 20
d3 release 0
d3: state 0 cursor InOut
ksm3d: mouse_up 3 0 10 20
d3 press 2
d3: state 6 cursor UpDown
ksm3d: mouse_down 3 2 10 20
d3 press 0
d3: state 2 cursor UpDown
ksm3d: mouse_down 3 0 10 20
d3 release 0
d3: state 6 cursor UpDown
ksm3d: mouse_up 3 0 10 20
d3 release 2
d3: state 0 cursor InOut
ksm3d: mouse_up 3 2 10 20
d3 flythrough
d3: state 0 cursor InOut
ksm3d: to_flythru
ksm3d: init_flythrough
ksm3d: draw_scene
d3 mode 2
d3: state 0 cursor InOut
d3 flythrough
d3: state 0 cursor InOut
ksm3d: from_flythru
ksm3d: init_flythrough
ksm3d: draw_scene
d3 press 0 0 30 40
d3: state 0 cursor Pointer
ksm3d: draw_cursor 30 40
d3 drag 0 0 31 41
d3: state 0 cursor Pointer
ksm3d: draw_cursor 31 41
d3 release 0 0 31 41
d3: state 0 cursor Pointer
ksm3d: undraw_cursor
d3 press 0 4 30 40
d3: state 1 cursor Hand
ksm3d: mouse_down 2 0 30 40
d3 release 0 4 30 40
d3: state 0 cursor Hand
ksm3d: mouse_up 2 0 30 40
d3 fog
d3: state 0 cursor Hand
ksm3d: make_current
ksm3d: toggle_fog
ksm3d: init_fog
ksm3d: draw_scene
d3 resurface
d3: state 0 cursor Hand
ksm3d: resurface 1
ksm3d: do_set_proj_tran
ksm3d: do_approach
ksm3d: set_projection 2
ksm3d: draw_scene
d3 stereo-capable
d3: state 0 cursor Hand'
diff <(echo "$want") <(echo "$got" | head -n "$(echo "$want" | wc -l)") >&2 ||
    fail "the 3-D window's calls differ"
# Switched on: the whole screen; off again: 400 x 400 whatever it was before.
on=$(grep '^stereo: switched' "$work/out.txt" | sed -n 1p)
off=$(grep '^stereo: switched' "$work/out.txt" | sed -n 2p)
[[ $off =~ " window 400 400"$ ]] || fail "stereo off leaves: $off"
[[ ! $on =~ " window 400 400"$ && ! $on =~ " window 320 256"$ ]] || fail "stereo on leaves: $on"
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
echo OK
