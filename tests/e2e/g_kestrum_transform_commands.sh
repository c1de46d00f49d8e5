#!/usr/bin/env bash
# The Transform dialog's commands on the Red layer of an RGB algorithm of a generated U8
# dataset: autoclip 99 stretches between the 1 % clip points python3 computes from the stored
# bins; the value prompts of autoclip, level slice and Gaussian equalise refuse 20, "abc" and 0
# with their texts and keep the entry open; equalising an exponential transform makes it linear
# first; copy enables paste; append and delete walk the chain; the histogram-match question is
# asked once; previous and next walk the input chain and the output chain.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gktrcmd.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$KESTRUM_TEST_DATA"/editors/u8.kss "$KESTRUM_TEST_DATA"/editors/rgb.alg "$work/"
/usr/bin/python3 - "$work" <<'PY'
import sys, numpy as np
rng = np.random.default_rng(7)
bands = np.clip(rng.normal(110, 35, (3, 120, 160)), 0, 255).astype(np.uint8)
bands.transpose(1, 0, 2).tofile(sys.argv[1] + "/u8")  # by line, then band
PY

"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
cb transform_open_cb
tr-wait
# autoclip
tr-cmd autoclip_button
tr
# slide-75
tr-slide 75 hold
tr
# slide-back
tr-slide 50 hold
tr
# slide-released
tr-slide 60
tr
# autoclip-20
dclick autoclip_button
prompt 20
# autoclip-995
prompt 99.5
tr
# step-abc
dclick step_button
prompt abc
# step-0
prompt 0
# step-1
prompt 1
tr
# gauss-0
dclick gauss_eq_button
prompt 0
# gauss-3
prompt 3
tr
# exp
tr-cmd exp_button
tr
# equalise
tr-cmd hist_eq_button
tr
# copy
tr-cmd copy_button
tr
# match
tr-cmd hist_match_button yes
# match-again
tr-cmd hist_match_button
# append
tr-cmd append_button
tr
# delete
tr-cmd delete_button
tr
# delete-last
tr-cmd delete_button
tr
# prev
tr-cmd reset_default_button
tr-cmd prev_button
tr
# next
tr-cmd next_button
tr
STEPS
out="$work/out.txt"
part() { awk -v p="step: # $1" '$0 == p {on = 1; next} /^step: # / {on = 0} on' "$out"; }
has() { part "$1" | grep -qxF -- "$2" || fail "$1: no line \"$2\": $(part "$1" | grep -v '^tr-bins')"; }
field() { part "$1" | sed -n "s/^$2: //p" | tail -1; }
pts() { part "$1" | sed -n 's/^tr: points //p' | tail -1; }
enabled() { [[ " $(field "$1" tr-enabled) " == *" $2 "* ]]; }
bins=$(awk '/^tr-bins/ {sub(/^tr-bins: /, ""); print; exit}' "$out")
hist=$(awk '/^tr-hist/ {print; exit}' "$out")
[[ -n $bins ]] || fail "no histogram"

# Clip points as the engine counts them: percent of the cells in range off each end.
clip() {
    /usr/bin/python3 - "$1" "$bins" "$hist" <<'PY'
import sys
p = float(sys.argv[1]); bins = [int(v) for v in sys.argv[2].split()]
w = sys.argv[3].split(); cells, below, above = int(w[4]), int(w[6]), int(w[8])
n = int((cells - below - above) * p / 100)
s = c = 0
while c < 256 and s < n:
    s += bins[c]; c += 1
low = c / 255
s = 0; k = 256
while k > 0 and s < n:
    k -= 1; s += bins[k]
high = (k - 1) / 255
print("tr: points (0,0) (%.17g,0) (%.17g,1) (1,1)" % (low, high))
PY
}
points() { field "$1" "tr: points" | tr ' ' '\n' | tail -n +1 | tr '\n' ' '; }
want=$(clip 1)
has autoclip "$want"
has autoclip "tr: type 2"
# The slider scrolls the shape the transform had when the drag began: 25 from the centre is half
# the input range, back at the centre the shape is restored exactly.
/usr/bin/python3 - "$(pts autoclip)" "$(pts slide-75)" <<'PY' ||
import sys
a = [tuple(map(float, p.strip("()").split(","))) for p in sys.argv[1].split()]
b = [tuple(map(float, p.strip("()").split(","))) for p in sys.argv[2].split()]
inner = [p for p in a if 0 < p[0] < 1]
moved = [p for p in b if 0 < p[0] < 1]
assert moved and abs(moved[0][0] - (inner[0][0] + 0.5)) < 1e-9, (inner, moved)
PY
    fail "slide-75: $(pts slide-75)"
[[ $(pts slide-back) == "$(pts autoclip)" ]] || fail "slide-back: $(pts slide-back), want $(pts autoclip)"
has autoclip-20 'notice: Invalid autoclip percentage "20"; must fall between 25.0 and 100.0.'
has autoclip-20 "prompt-open: 1"
has autoclip-995 "prompt-open: 0"
has autoclip-995 "$(clip 0.5)"
has step-abc 'notice: Invalid step value "abc"; must be an integer greater than 0.'
has step-abc "prompt-open: 1"
has step-0 'notice: Invalid step value "0"; must be an integer greater than 0.'
has step-1 "prompt-open: 0"
has step-1 "tr: type 2"
has gauss-0 'notice: Invalid half-width value "0"; must be greater than 0.'
has gauss-3 "prompt-open: 0"
# An exponential transform is made linear (announced) before equalising.
has exp "tr: type 3"
has exp "notify: 0x20000 refresh"
has equalise "tr: type 2"
[[ $(part equalise | grep -c "^notify: 0x20000") -ge 1 ]] || fail "equalise: no announcement"
enabled copy paste_button || fail "copy: paste not enabled"
# Append in the output chain: a new Linear transform becomes current; deleting both leaves none.
has append "notify: 0x10000 refresh"
has append "notify: 0x4000 refresh"
has append "tr: points (0,0) (1,1)"
has delete "tr: type 2"
has delete-last "tr: no transform"
for i in append_button autoclip_button slider; do
    ! enabled delete-last $i || fail "delete-last: $i enabled without a transform"
done
q='question: The Histogram Match operation alters the final transform of other layers of the same type as the current layer.  The output histogram produced by all these layers will then match the output histogram for the current layer.  Note that the Histogram Match operation does not alter the transform currently being edited.  \n\nDo you wish to continue?\n\nOnce you have selected "Yes," you will not see this message again.'
has match "$q"
! part match-again | grep -q "^question:" || fail "match asked again"
# From the output chain back to the (empty) input chain and forward again.
has prev "notify: 0x10000 refresh"
has prev "tr: no transform"
has next "tr: type 2"
echo OK
