#!/usr/bin/env bash
# The main program under an X server: File > Open chosen with the keyboard and the algorithm's
# name typed into the chooser open it into a new image window titled "*** 1 : rgb.alg ***"; the
# window was fitted to the data (400 x 320) and its canvas, captured from the screen, equals the
# processing engine's own picture of the algorithm at that size (ksm_runalg) on at least 99 % of
# the pixels, each other pixel holding the value of a neighbouring one.
set -euo pipefail
prog="$KESTRUM_BIN/g_kestrum"
data="$KESTRUM_TEST_DATA/ksmde"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkscreen.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >"$work/session.sh" <<'SH'
set -euo pipefail
work=$1 prog=$2 alg=$3
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
QT_QPA_PLATFORM=xcb "$prog" -g >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
# The splash window carries the program's title too: the main window is the normal one.
main=
for _ in $(seq 1 600); do
    for w in $(xdotool search --onlyvisible --name '^Kestrum$' 2>/dev/null); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q '= _NET_WM_WINDOW_TYPE_NORMAL$' && main=$w
    done
    [[ -n $main ]] && break
    sleep 0.1
done
[[ -n $main ]] || { echo "no main window"; kill $pid; exit 1; }
sleep 2
xdotool windowactivate --sync "$main"
sleep 0.5
xdotool key alt+f
sleep 0.5
xdotool key Return
xdotool search --sync --onlyvisible --name '^Open$' >/dev/null
sleep 1
# From the directory field to the name field.
xdotool key Tab Tab
xdotool type --delay 20 "$alg"
xdotool key Return
# Drawn: the framed title without the busy text, for two seconds in a row.
win= quiet=0
for _ in $(seq 1 1200); do
    w=$(xdotool search --name '^\*\*\* 1 : rgb.alg \*\*\*$' | head -1 || true)
    if [[ -n $w ]]; then win=$w; quiet=$((quiet + 1)); else quiet=0; fi
    ((quiet >= 20)) && break
    sleep 0.1
done
((quiet >= 20)) || { echo "no window titled *** 1 : rgb.alg ***"; kill $pid; exit 1; }
sleep 1
xdotool getwindowgeometry "$win" >"$work/geometry.txt"
xwd -silent -id "$win" >"$work/window.xwd"
kill -TERM $pid
wait $pid
kill $wm
SH
xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/session.sh" "$work" "$prog" "$data/rgb.alg" ||
    { cat "$work/err.txt"; fail "the session failed"; }
grep -q 'Geometry: 400x320' "$work/geometry.txt" || fail "not fitted: $(cat "$work/geometry.txt")"
xwdtopnm "$work/window.xwd" 2>/dev/null | pamcut -left 0 -top 0 -width 400 -height 320 |
    pamdepth 255 | ppmtoppm >"$work/window.ppm"
# The same algorithm processed at the window's size by the engine itself.
sed -e 's/OutputWidth\t= 320/OutputWidth\t= 400/' -e "s#\"rgb.kss\"#\"$data/rgb.kss\"#" \
    "$data/rgb.alg" >"$work/rgb400.alg"
"$KESTRUM_BIN/ksm_runalg" "$work/rgb400.alg" "$work/ref.ppm" >/dev/null
python3 - "$work/window.ppm" "$work/ref.ppm" <<'PY' || fail "the canvas differs from the engine's picture"
import re
import sys

def read(path):
    data = open(path, "rb").read()
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s", data)
    w, h = int(m.group(1)), int(m.group(2))
    pix = data[m.end():m.end() + w * h * 3]
    return w, h, [pix[i:i + 3] for i in range(0, w * h * 3, 3)]

w, h, got = read(sys.argv[1])
rw, rh, ref = read(sys.argv[2])
assert (w, h) == (rw, rh), (w, h, rw, rh)
differ = 0
for y in range(h):
    for x in range(w):
        p = got[y * w + x]
        if p == ref[y * w + x]:
            continue
        differ += 1
        near = [ref[yy * w + xx] for yy in range(max(0, y - 1), min(h, y + 2))
                for xx in range(max(0, x - 1), min(w, x + 2))]
        if p not in near:
            print(f"pixel {x},{y} is {p.hex()}, no neighbour's value", file=sys.stderr)
            sys.exit(1)
share = 1 - differ / (w * h)
print(f"equal on {share:.2%} of the pixels")
sys.exit(0 if share >= 0.99 else 1)
PY
echo OK
