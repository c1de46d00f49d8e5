#!/usr/bin/env bash
# The Sun Angle dialog: the sun marker dropped anywhere on (or off) the sky disc stores the
# azimuth and elevation that the disc's geometry gives (python3 evaluates it independently from
# the dropped point and the view's size); spinner values go to every layer of the surface of the
# current layer's type and no other; the shading switch announces the sun-angle change.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA/ksmde"
work=$(mktemp -d "${KSMTMP:-/tmp}/gksun.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$data"/rgb "$data"/rgb.kss "$work/"
# One surface: Pseudo (current), Red, Pseudo; each layer starts with its own angles.
layer() { # type azimuth elevation
    cat <<LAYER
		Stream Begin
			Type		= $1
			Dataset		= "rgb.kss"
			DoStaticShade	= No
			SunAzimuth	= $2:0:0.0
			SunAngle	= $3:0:0.0
			StreamInput Begin
				StreamInputID	= 1
			StreamInput End
			Formula Begin
				Formula		= "I1"
				FormulaArg Begin
					StreamInput	= 1
					BandNumber	= 1
				FormulaArg End
			Formula End
		Stream End
LAYER
}
{
    sed -n '/^Algorithm Begin/,/OutputWidth/p' "$data/pseudo.alg"
    printf '\tSurface Begin\n\t\tName\t\t= "sun"\n\t\tColorMode\t= PSEUDO\n'
    layer Pseudo 10 20
    layer Red 30 40
    layer Pseudo 50 60
    printf '\tSurface End\nAlgorithm End\n'
} >"$work/sun.alg"

# A grid of drop points over the unit square and beyond it, then the spinners and the switch.
{
    echo "window-at 0 0 320 256"
    echo "open $work/sun.alg"
    echo idle
    echo "cb sunangle_open_cb"
    for u in -0.2 0 0.1 0.25 0.5 0.6 0.75 0.9 1 1.3; do
        for v in -0.2 0 0.1 0.25 0.5 0.6 0.75 0.9 1 1.3; do echo "sun-at $u $v"; done
    done
    echo "sun 45 45"
    echo "press checkbox"
    echo "cb save_alg_as_cb"
    echo "chooser-ok $work/saved.alg"
    echo idle
} | "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"
! grep '^notice' "$work/out.txt" || fail "notices"

/usr/bin/python3 - "$work/out.txt" <<'PY' || fail "dropped angles differ"
import math, sys
lines = open(sys.argv[1]).read().splitlines()
bad = 0
n = 0
for i, line in enumerate(lines):
    if not line.startswith("sun-at: "):
        continue
    w = line.split()
    x, y, vw, vh = int(w[2]), int(w[3]), int(w[5]), int(w[6])
    got = lines[i + 1].split()
    az, el = float(got[2]), float(got[3])
    # The unit square fitted into the view: an S x S square centred with a margin of 8.
    W, H = vw - 20, vh - 20
    S = min(W, H)
    u = (x - ((W - S) / 2 + 8)) / S
    v = (y - ((H - S) / 2 + 8)) / S
    u, v = min(max(u, 0.0), 1.0), min(max(v, 0.0), 1.0)
    px, py = 2 * u - 1, 2 * v - 1
    r = math.hypot(px, py)
    if r > 1:
        px, py = px / r, py / r
        r = math.hypot(px, py)
    a, e = math.atan2(py, px), (1 - r) * math.pi / 2
    g = 2 * math.pi - (a - math.pi / 2)
    while g < 0:
        g += 2 * math.pi
    while g > 2 * math.pi:
        g -= 2 * math.pi
    want = (math.degrees(g), math.degrees(e))
    n += 1
    if abs(want[0] - az) > 1e-9 or abs(want[1] - el) > 1e-9:
        bad += 1
        print("point %d %d: got %r %r, want %r %r" % (x, y, az, el, want[0], want[1]))
    if int(got[5]) != int(az) or int(got[6]) != int(el):
        bad += 1
        print("spinners %s %s for %r %r" % (got[5], got[6], az, el))
print("%d drops, %d wrong" % (n, bad))
sys.exit(1 if bad or n != 100 else 0)
PY

drop() { grep -A2 -xF "step: sun-at $1 $2" "$work/out.txt" | tail -1; }
# Top of the disc: north, 360 not 0, on the horizon; the right rim east; the centre overhead;
# outside the disc onto the rim.
[[ $(drop 0.5 1) == "sun: layer 360 0 spinners 360 0" ]] || fail "top of the disc: $(drop 0.5 1)"
[[ $(drop 1 0.5) =~ ^"sun: layer 90 0 " ]] || fail "right rim: $(drop 1 0.5)"
[[ $(drop 0.5 0.5) =~ ^"sun: layer "[0-9.e+-]+" 90 " ]] || fail "centre: $(drop 0.5 0.5)"
[[ $(drop 1.3 0.5) =~ ^"sun: layer 90 0 " ]] || fail "beyond the right rim: $(drop 1.3 0.5)"

grep -qxF "sun: layer 45 45 spinners 45 45" "$work/out.txt" || fail "the spinners set no 45/45"
grep -A3 -xF "step: press checkbox" "$work/out.txt" | grep -qxF "notify: 0x200000 refresh" ||
    fail "the switch announced: $(grep -A3 -xF 'step: press checkbox' "$work/out.txt")"
# Saved: both Pseudo layers carry 45 and 45 and the Red layer its own angles.
got=$(awk -F'=' '/Type/ {t=$2} /SunAzimuth/ {a=$2} /SunAngle/ {print t a $2}' "$work/saved.alg" |
    tr -s ' \t' ' ')
want=" Pseudo 45:0:0.0 45:0:0.0
 Red 30:0:0.0 40:0:0.0
 Pseudo 45:0:0.0 45:0:0.0"
[[ $got == "$want" ]] || fail "saved layers: $got"
echo OK
