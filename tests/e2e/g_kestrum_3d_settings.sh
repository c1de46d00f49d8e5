#!/usr/bin/env bash
# The algorithm window's 3-D settings, bound to a test dialog with its item names: typed
# transparencies are clamped to 0..100 percent; typed Z scale and Z offset values and ranges keep
# a valid range and a value inside it (the Z scale never below 0); in 2-D the Z groups and the
# gang switch hide while the transparency stays; the fog items follow fly-through; the shininess
# slider maps both ways.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA/ksmde"
work=$(mktemp -d "${KSMTMP:-/tmp}/gk3dset.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$data"/rgb "$data"/rgb.kss "$data"/rgb.alg "$work/"
"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
d3set
d3 mode 2
field transp_text 150
d3set
field transp_text -5
field zscale_text 50
field zscale_min_text 80
field zscale_max_text 50
field zoffset_min_text 80
field zoffset_max_text 50
d3set
field zscale_min_text 10
field zscale_max_text 10
field zscale_text -7
d3set
d3 mode 3
d3set
d3 mode 0
d3set
STEPS
# The n-th d3set block's line for an item (or the surface).
at() { awk -v n="$1" -v k="$2" '/^step: d3set$/ {b++; next} /^step: / {if (b == n) exit}
    b == n && index($0, k) == 1 {print; exit}' "$work/out.txt"; }
expect() { [[ $(at "$1" "$2") == "$3" ]] || fail "block $1: \"$(at "$1" "$2")\", not \"$3\""; }

# 2-D: transparency shown, Z groups and the gang switch hidden; RGB: no look-up table.
expect 1 "d3set: transp_text " "d3set: transp_text shown on [0]"
expect 1 "d3set: zscale_slider " "d3set: zscale_slider hidden off 0 100 0"
expect 1 "d3set: gang_surfaces " "d3set: gang_surfaces hidden off 0"
expect 1 "d3set: lookup_table " "d3set: lookup_table hidden off"
# 150 percent: stored 1, shown 100.
expect 2 "d3set: transp_text " "d3set: transp_text shown on [100]"
expect 2 "surface" "surface (current): transparency 1 zscale nan 0 0 zoffset nan 0 0"
expect 2 "d3set: gang_surfaces " "d3set: gang_surfaces shown on 0"
# -5 percent: 0. A maximum of 50 under a minimum of 80: Z scale minimum 0, Z offset -50; the
# values move to the middle of the new ranges.
expect 3 "surface" "surface (current): transparency 0 zscale 25 0 50 zoffset 0 -50 50"
expect 3 "d3set: zscale_slider " "d3set: zscale_slider shown on 0 50 25"
expect 3 "d3set: zoffset_slider " "d3set: zoffset_slider shown on -50 50 0"
# Minimum and maximum equal: the maximum moves 100 above; a negative Z scale reads as 0, below
# the minimum, which follows it down.
expect 4 "surface" "surface (current): transparency 0 zscale 0 0 110 zoffset 0 -50 50"
expect 4 "d3set: zscale_min_text " "d3set: zscale_min_text shown on [0]"
# Fly-through enables the fog items, other modes disable them.
# The view's fog density 0.1 shows as 50 of 100.
expect 5 "d3set: fog_density " "d3set: fog_density shown on 0 100 50"
expect 4 "d3set: fog_density " "d3set: fog_density shown off 0 100 50"
# The shininess slider shows maximum - minimum - shininess (128 - 0 - 25, the view's material).
expect 5 "d3set: shininess " "d3set: shininess shown on 0 128 103"
# Back in 2-D: the Z groups hide again.
expect 6 "d3set: zoffset_text " "d3set: zoffset_text hidden off [0]"
expect 6 "d3set: transp_slider " "d3set: transp_slider shown on 0 100 0"

# A Z scale range typed while the window has no Z scale yet (never processed in 3-D): the items
# stay empty and disabled, and the missing value is never turned into a whole number.
"$probe" >"$work/out2.txt" 2>"$work/err2.txt" <<STEPS || fail "no Z scale: $(grep -m1 'runtime error' "$work/err2.txt" || tail -3 "$work/err2.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
d3 idle
d3set
field zscale_max_text 100
d3set
STEPS
grep -q "^surface (current): transparency 0 zscale nan 0 0 zoffset nan 0 0$" "$work/out2.txt" ||
    fail "no Z scale: $(grep '^surface' "$work/out2.txt")"

# Range ends typed at the ends of the integer range: the other end moves 100 beyond it, counted
# in reals (a whole number past the range is undefined, which the sanitizers stop on).
"$probe" >"$work/out3.txt" 2>"$work/err3.txt" <<STEPS || fail "integer ends: $(grep -m1 'runtime error' "$work/err3.txt" || tail -3 "$work/err3.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
d3set
d3 mode 2
field transp_text 0
d3set
field zscale_text 50
field zscale_min_text 2147483647
field zoffset_max_text -2147483648
d3set
STEPS
grep -q "^surface (current): transparency 0 zscale 2147483697 2147483647 2147483747 zoffset -2147483648 -2147483748 -2147483648$" "$work/out3.txt" ||
    fail "integer ends: $(grep '^surface' "$work/out3.txt")"

# An algorithm file's transparency far beyond 1: the window draws it and the settings show it as
# the nearest whole percentage, without a number past the integer range.
sed 's/^\(\t\tColorMode\t*= .*\)$/\1\n\t\tTransparency\t= 1e300/' "$work/rgb.alg" >"$work/far.alg"
grep -q "Transparency" "$work/far.alg" || fail "far: no transparency in $(cat "$work/far.alg")"
"$probe" >"$work/out4.txt" 2>"$work/err4.txt" <<STEPS || fail "far transparency: $(grep -m1 'runtime error' "$work/err4.txt" || tail -3 "$work/err4.txt")"
window-at 0 0 320 256
open $work/far.alg
idle
d3set
STEPS
grep -q "^d3set: transp_text shown on \[2147483647\]$" "$work/out4.txt" ||
    fail "far transparency: $(grep '^d3set: transp_text' "$work/out4.txt")"
echo OK
