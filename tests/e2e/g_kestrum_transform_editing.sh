#!/usr/bin/env bash
# Shaping the Red layer's transform with the pointer in the Transform dialog's curve view: clicks
# between points add points, outside the plot nothing; a point dragged right over two neighbours
# passes the first and pushes the second, and moving back restores the second while the first
# stays passed and is removed on release; the first point keeps its x; a point released next to
# a neighbour disappears; dragging an exponential curve above the diagonal makes it logarithmic.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gktredit.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$KESTRUM_TEST_DATA"/editors/u8.kss "$KESTRUM_TEST_DATA"/editors/rgb.alg "$work/"
head -c 57600 /dev/urandom >"$work/u8"

"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
cb transform_open_cb
tr-wait
# add
tr-drag press 0.3 0.3
tr-drag release 0.3 0.3
tr-drag press 0.5 0.5
tr-drag release 0.5 0.5
tr-drag press 0.7 0.7
tr-drag release 0.7 0.7
tr
# outside
tr-drag press -0.2 0.5
tr-drag release -0.2 0.5
tr
# over
tr-drag press 0.3 0.3
tr-drag drag 0.8 0.8
tr
# back
tr-drag drag 0.6 0.6
tr
# released
tr-drag release 0.6 0.6
tr
# first
tr-drag press 0 0
tr-drag drag 0.4 0.2
tr-drag release 0.4 0.2
tr
# cluster
tr-drag press 0.6 0.6
tr-drag drag 0.695 0.695
tr-drag release 0.695 0.695
tr
# log
tr-cmd exp_button
tr-drag press 0.3 0.7
tr-drag release 0.3 0.7
tr
# exp
tr-drag press 0.7 0.3
tr-drag release 0.7 0.3
tr
STEPS
out="$work/out.txt"
part() { awk -v p="step: # $1" '$0 == p {on = 1; next} /^step: # / {on = 0} on' "$out"; }
has() { part "$1" | grep -qxF -- "$2" || fail "$1: no line \"$2\": $(part "$1" | grep -v '^tr-bins')"; }
# The points of a part against the expected ones, each within a pixel of the plot.
points() { # part x0 y0 x1 y1 ...
    local name=$1
    shift
    /usr/bin/python3 - "$(part "$name" | sed -n 's/^tr: points //p' | tail -1)" "$*" <<'PY' ||
import sys
got = [tuple(map(float, p.strip("()").split(","))) for p in sys.argv[1].split()]
want = list(map(float, sys.argv[2].split()))
want = list(zip(want[0::2], want[1::2]))
assert len(got) == len(want), "%d points, want %d: %s" % (len(got), len(want), sys.argv[1])
for g, w in zip(got, want):
    assert abs(g[0] - w[0]) < 0.006 and abs(g[1] - w[1]) < 0.006, "%s, want %s" % (g, w)
PY
        fail "$name: $(part "$name" | grep '^tr: points')"
}
points add 0 0 0.3 0.3 0.5 0.5 0.7 0.7 1 1
points outside 0 0 0.3 0.3 0.5 0.5 0.7 0.7 1 1
# Over: 0.5 passed (it sits at the pointer until the end), 0.7 pushed to the pointer's x.
points over 0 0 0.8 0.8 0.8 0.8 0.8 0.7 1 1
points back 0 0 0.6 0.6 0.6 0.6 0.7 0.7 1 1
points released 0 0 0.6 0.6 0.7 0.7 1 1
points first 0 0.2 0.6 0.6 0.7 0.7 1 1
points cluster 0 0.2 0.7 0.7 1 1
has log "tr: type 4"
has exp "tr: type 3"
# The bent curve runs from the plot's lower-left corner through the pointer to its upper-right
# corner: ln(x + A) B + C above the diagonal, exp(A x) B + C below it, evaluated by numpy.
curve() { # name, pointer u v, formula
    /usr/bin/python3 - "$(part "$1" | sed -n 's/^tr: curve //p' | tail -1)" "$2" "$3" "$4" <<'PY' ||
import sys, numpy as np
A, B, C = (float(v) for v in sys.argv[1].split())
u, v = float(sys.argv[2]), float(sys.argv[3])
f = {"log": lambda x: np.log(x + A) * B + C, "exp": lambda x: np.exp(A * x) * B + C}[sys.argv[4]]
assert abs(f(0.0)) < 1e-4 and abs(f(1.0) - 1) < 1e-4, (f(0.0), f(1.0))
assert abs(f(u) - v) < 0.01, (u, f(u), v)
PY
        fail "$1: $(part "$1" | grep '^tr: curve')"
}
curve log 0.3 0.7 log
curve exp 0.7 0.3 exp
echo OK
