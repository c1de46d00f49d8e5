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

# The session of run.sh: File > Open typed into the program, the window's picture once drawn,
# then a kill request (status 0).
session="$KESTRUM_SOURCE_DIR/scripts/g_kestrum_session.sh"
bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1024x768x24" \
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" \
    "$session" "$prog" "$data/rgb.alg" "$work/window.png" >"$work/out.txt" 2>"$work/err.txt" ||
    { cat "$work/err.txt"; fail "the session failed"; }
pngtopnm "$work/window.png" | ppmtoppm >"$work/window.ppm"
[[ $(head -c 20 "$work/window.ppm" | sed -n 2p) == "400 320" ]] ||
    fail "not fitted: $(head -c 20 "$work/window.ppm" | sed -n 2p)"
# The same algorithm processed at the window's size by the engine itself.
sed -e 's/OutputWidth\t= 320/OutputWidth\t= 400/' -e "s#\"rgb.kss\"#\"$data/rgb.kss\"#" \
    "$data/rgb.alg" >"$work/rgb400.alg"
"$KESTRUM_BIN/ksm_runalg" "$work/rgb400.alg" "$work/ref.ppm" >/dev/null
/usr/bin/python3 - "$work/window.ppm" "$work/ref.ppm" <<'PY' || fail "the canvas differs from the engine's picture"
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
