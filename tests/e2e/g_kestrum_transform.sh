#!/usr/bin/env bash
# The Transform dialog over an RGB algorithm of a generated three-band U8 dataset: the Red
# layer's transform over the histogram the engine gathered, whose bins equal numpy.histogram of
# the band over the input range; the actual-limits label; the enabling of the items before and
# after the histogram arrives; typed limits accepted and refused; the grid over 0..255 drawn in
# grey at 50 to 250 and nowhere at 0; the histogram styles; the pointer read-out; closing.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gktrans.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in pamcut ppmhist; do command -v $tool >/dev/null || fail "$tool missing"; done
cp "$KESTRUM_TEST_DATA"/editors/u8.kss "$KESTRUM_TEST_DATA"/editors/rgb.alg "$work/"
/usr/bin/python3 - "$work" <<'PY'
import sys, numpy as np
rng = np.random.default_rng(5)
bands = np.clip(rng.normal(100, 30, (3, 120, 160)), 0, 254).astype(np.uint8)
bands[0, 0, 0] = 3  # the lowest value of band 1
bands.transpose(1, 0, 2).tofile(sys.argv[1] + "/u8")  # by line, then band
PY

"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
cb transform_open_cb
# early
tr
tr-wait
# ready
tr
# minx-equal
field minx 255
tr
# minx-ten
field minx 10
tr
# minx-word
field minx abc
tr
# maxy-below
field maxy -5
tr
tr-wait
# grid
tr-cmd grid_toggle
tr
tr-dump $work/grid.ppm
# cumulative
tr-cmd hist_style_opmenu 0
tr
# pointer
tr-motion 100 100
tr-motion -50 100
tr-motion -50 100 drag
# green
press g_button
tr
# close
tr-cmd ok_button
tr
# reopen
cb transform_open_cb
tr
STEPS
out="$work/out.txt"
part() { awk -v p="step: # $1" '$0 == p {on = 1; next} /^step: # / {on = 0} on' "$out"; }
has() { part "$1" | grep -qxF -- "$2" || fail "$1: no line \"$2\": $(part "$1" | grep -v '^tr-bins')"; }
field() { part "$1" | sed -n "s/^$2: //p" | tail -1; }
text() { part "$1" | sed -n "s/^tr-text: $2 = //p" | tail -1; }
enabled() { [[ " $(field "$1" tr-enabled) " == *" $2 "* ]]; }

# Before the engine's histogram: the label says it is coming and the histogram items are off.
if ! part early | grep -q "^tr-hist: valid 1"; then
    [[ $(text early limits_label) == "(Recalculating...)" ]] || fail "early: $(text early limits_label)"
    for i in limits_actual_button limits_99_button autoclip_button hist_eq_button hist_match_button; do
        ! enabled early $i || fail "early: $i enabled without a histogram"
    done
fi
has ready "tr: type 2"
has ready "tr: limits 0 255 0 255"
has ready "tr-colour: 255 0 0"
has ready "tr-text: minx = 0"
has ready "tr-text: maxx = 255"
for i in limits_actual_button limits_99_button autoclip_button hist_eq_button slider minx; do
    enabled ready $i || fail "ready: $i disabled"
done
for i in paste_button paste_all_button next_button; do
    ! enabled ready $i || fail "ready: $i enabled without a clipboard or a successor"
done
# The stored bins are numpy's histogram of band 1 over the input range; the label is its range.
/usr/bin/python3 - "$work" "$(field ready tr-bins)" "$(text ready limits_label)" <<'PY' ||
import sys, numpy as np
a = np.fromfile(sys.argv[1] + "/u8", dtype=np.uint8).reshape(120, 3, 160)[:, 0]
want, _ = np.histogram(a, bins=256, range=(0, 255))
got = np.array([int(v) for v in sys.argv[2].split()])
assert got.shape == (256,) and (got == want).all(), "bins differ at %s" % np.nonzero(got != want)[0][:5]
assert sys.argv[3] == "%d to %d" % (a.min(), a.max()), sys.argv[3]
PY
    fail "histogram"
# A low equal to the high is refused silently; a word reads as 0.
has minx-equal "tr: limits 0 255 0 255"
has minx-equal "tr-text: minx = 0"
! part minx-equal | grep -q "^notify: 0x20000" || fail "minx-equal announced a change"
has minx-ten "tr: limits 10 255 0 255"
has minx-ten "notify: 0x20000 refresh"
has minx-word "tr: limits 0 255 0 255"
has maxy-below "tr: limits 0 255 0 255"
has maxy-below "tr-text: maxy = 255"

# The grid: grey columns at 50, 100, ..., 250 of the input, none at 0 or in between.
read -r px py pw ph < <(field grid tr-plot)
read -r gx gdx gy gdy < <(field grid tr-grid | cut -d' ' -f2-)
has grid "tr-grid: 1 $gx $gdx $gy $gdy"
read -r vw vh < <(head -2 "$work/grid.ppm" | tail -1)
grey() { # the number of mid-grey pixels in image column x
    pamcut -left "$1" -width 1 "$work/grid.ppm" | ppmhist -noheader |
        awk '$1 == $2 && $2 == $3 && $1 >= 120 && $1 <= 136 {n += $5} END {print n + 0}'
}
for v in 50 100 150 200 250; do
    x=$(/usr/bin/python3 -c "print(int($px + $v / 255 * $pw))")
    (($(grey "$x") > ph / 2 || $(grey $((x + 1))) > ph / 2)) || fail "grid: no line at $v (column $x)"
done
for v in 0 25 75; do
    x=$(/usr/bin/python3 -c "print(int($px + $v / 255 * $pw + 0.5))")
    (($(grey "$x") < ph / 4)) || fail "grid: a line at $v (column $x)"
done
has cumulative "tr-style: 1 outline yes"
has cumulative "notify: 0x20000 refresh"

# The read-out inside the view; plain motion outside clears it, a drag outside clamps it.
want=$(/usr/bin/python3 -c "
fx = (100 - $px - 3) / $pw; fy = (100 - $py - 2) / $ph
print('(%g,%g)' % (max(0, min(255, fx * 255)), max(0, min(255, fy * 255))))")
[[ $(part pointer | sed -n 's/^tr-pos: //p' | sed -n 1p) == "$want" ]] ||
    fail "pointer: $(part pointer | grep tr-pos | head -1), want $want"
[[ $(part pointer | sed -n 's/^tr-pos: //p' | sed -n 2p) == "" ]] || fail "pointer outside not cleared"
[[ $(part pointer | sed -n 's/^tr-pos: //p' | sed -n 3p) == "(0,"* ]] ||
    fail "pointer drag outside: $(part pointer | grep tr-pos | sed -n 3p)"

# A layer-type button makes the Green layer current: the dialog follows it.
has green "tr-colour: 0 204 0"
has green "tr-open: 1"

# Closed: the dialog no longer follows; opening again reads the current transform.
has close "tr-open: 0"
has reopen "tr: limits 0 255 0 255"
has reopen "tr-open: 1"
echo OK
