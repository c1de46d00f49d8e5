#!/usr/bin/env bash
# The process diagram of a Classification layer with two formula inputs, two filters and a
# HistogramOnly transform on the first and nothing on the second: each input has its line, the
# second one's missing filters are a nokernel button and a gap arrow; the transform button follows
# a type change; white chosen as the layer colour is stored below pure white. In a scrolling area
# smaller than it, as the algorithm window has, the diagram is the area's content, whole.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA/ksmde"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkdiag.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$data"/rgb "$data"/rgb.kss "$work/"
kernel='				Kernel Begin
					Type		= Convolution
					Rows		= 1
					Columns		= 1
					Array		= {
						1
					}
					ScaleFactor	= 1
				Kernel End'
{
    sed -n '/^Algorithm Begin/,/OutputWidth/p' "$data/pseudo.alg"
    cat <<ALG
	Surface Begin
		Name		= "classes"
		ColorMode	= PSEUDO
		Stream Begin
			Type		= Classification
			Dataset		= "rgb.kss"
			StreamInput Begin
				StreamInputID	= 1
$kernel
$kernel
				Transform Begin
					Type	= HistogramOnly
					MinimumInputValue	= 0
					MaximumInputValue	= 255
					MinimumOutputValue	= 0
					MaximumOutputValue	= 255
				Transform End
			StreamInput End
			StreamInput Begin
				StreamInputID	= 2
			StreamInput End
			Formula Begin
				Formula		= "I1 + I2"
				FormulaArg Begin
					StreamInput	= 1
					BandNumber	= 1
				FormulaArg End
				FormulaArg Begin
					StreamInput	= 2
					BandNumber	= 3
				FormulaArg End
			Formula End
		Stream End
	Surface End
Algorithm End
ALG
} >"$work/classes.alg"

"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/classes.alg
idle
diagram
diagram press 4
diagram retype 2
diagram press 8
diagram color 65535 65535 65535
STEPS
# The transform editor is not built yet: its button says so.
! grep '^notice' "$work/out.txt" | grep -v 'Not Yet Implemented' || fail "notices"

/usr/bin/python3 - "$work/out.txt" <<'PY' || fail "diagram differs"
import sys
blocks, cur = [], None
for line in open(sys.argv[1]).read().splitlines():
    if line.startswith("step: diagram"):
        cur = []
        blocks.append(cur)
    elif line.startswith("diagram: ") and cur is not None:
        w = line.split()
        cur.append((int(w[2]), int(w[4]), int(w[6])))
ok = True
def lines_of(items):
    """Kinds per line centre, left to right."""
    out = {}
    for y, x, k in items:
        out.setdefault(y, []).append(k)
    return [out[y] for y in sorted(out)]
first = lines_of(blocks[0])
# Line 1: file name, dataset, formula, the lead arrow, band, two filters, the HistogramOnly
# transform, then the layer's own nokernel and notransform, the shade off and the colour.
want1 = [22, 4, 5, 20, 2, 8, 8, 6, 10, 12, 11, 17]
# Line 2: the curved lead arrow has a centre of its own; then band, nokernel, the filter gap
# arrow, notransform and the transform gap arrow.
want2 = [2, 10, 19, 12, 18]
got = [l for l in first if len(l) > 1]
if got != [want1, want2]:
    print("first diagram:", first)
    ok = False
if [l for l in first if len(l) == 1] != [[20]]:
    print("the second input's lead arrow:", first)
    ok = False
# Pressing the transform (button 4) then changing its type: kind 14.
retyped = lines_of(blocks[2])
if retyped and retyped[0][7] != 14:
    print("after the type change:", retyped[0])
    ok = False
sys.exit(0 if ok else 1)
PY
grep -qxF "layer colour: 65279 65279 65279" "$work/out.txt" ||
    fail "white as layer colour: $(grep 'layer colour' "$work/out.txt")"
echo OK

# The same diagram in a scrolling area of 200 x 60: its content holds every item.
"$probe" >"$work/scroll.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/classes.alg
idle
diagram scrolling
STEPS
# The area keeps the size its window gives it (in the window its layout would undo any other).
read -r cw ch outside items aw ah < <(sed -n 's/^diagram content: \([0-9]*\) \([0-9]*\) outside \([0-9]*\) of \([0-9]*\) area \([0-9]*\) \([0-9]*\)$/\1 \2 \3 \4 \5 \6/p' "$work/scroll.txt")
[[ -n ${items:-} && $items -gt 10 ]] || fail "no diagram in the scrolling area: $(cat "$work/scroll.txt")"
((outside == 0)) || fail "$outside of $items items lie outside the content ($cw x $ch)"
((cw > 200 && ch > 60)) || fail "the content ($cw x $ch) is not the diagram's size"
[[ "$aw $ah" == "200 60" ]] || fail "the scrolling area was resized to $aw x $ah"
[[ $(grep -c '^diagram: ' "$work/scroll.txt") -eq $(grep -c '^diagram: ' <(awk '/^step: diagram$/{f=1;next} /^step:/{f=0} f' "$work/out.txt")) ]] ||
    fail "the scrolling diagram has other items"
