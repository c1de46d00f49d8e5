#!/usr/bin/env bash
# The refresh that an announcement brings to the current window, counted by the processing
# starts each one sets off. A 2-D window with "Auto Refresh" off is re-processed only for a sun
# angle. A 3-D window is re-processed once for every listed flag, the extents flag included (its
# view takes the new corners), and for Refresh; a flag outside the list leaves it alone, and the
# view's own report of a finished run re-processes nothing, so the window comes to rest. Stop on
# a 3-D window stops its view and closes its progress dialog.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA/ksmde"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkrefresh.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$data"/rgb "$data"/rgb.kss "$data"/rgb.alg "$work/"
"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
pref-set "Auto Refresh" 0
prefs-load
window-at 0 0 320 256
open $work/rgb.alg
idle
listen 0x4
# 2d 0x20
announce 0x20
idle
# 2d 0x1000
announce 0x1000
idle
# 2d 0x200000
announce 0x200000
idle
# 3d switch
d3 idle
# 3d 0x40
announce 0x40
d3 idle
# 3d 0x20
announce 0x20
d3 idle
# 3d 0x8000
announce 0x8000
d3 idle
# 3d refresh
cb refresh_cb
d3 idle
# 3d 0x800
announce 0x800
d3 idle
# 3d 0x40 no-refresh
announce 0x40 no-refresh
d3 idle
# 3d stop
d3-progress open Processing
cb stop_cb
d3-progress show
STEPS

# The processing starts heard after each announcement, up to the next one.
got=$(awk '/^step: # / {if (name != "") print name, n; name = substr($0, 9); n = 0; next}
           /^heard: 0x4$/ {n++}
           END {print name, n}' "$work/out.txt")
want='2d 0x20 0
2d 0x1000 0
2d 0x200000 1
3d switch 2
3d 0x40 1
3d 0x20 1
3d 0x8000 1
3d refresh 1
3d 0x800 0
3d 0x40 no-refresh 0
3d stop 0'
[[ $got == "$want" ]] || fail "processing starts:
$got
wanted:
$want"
stop=$(awk '$0 == "step: # 3d stop" {on = 1; next} on && /^d3-progress: /' "$work/out.txt")
[[ $stop == *$'\n'"d3-progress: none" ]] || fail "the progress dialog after Stop: $stop"
echo OK
