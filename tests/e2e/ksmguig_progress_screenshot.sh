#!/usr/bin/env bash
# Under a real X server (Xvfb): a progress dialog updated to 50 % shows, in its gauge box on the
# screen, trunc(width x 0.5) columns of one highlight colour and grey 0xBF after them.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksmguig_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/progshot.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1024x768x24" \
    "$probe" progress-shot 50 "$work/shot.png" \
    >"$work/out.txt" 2>"$work/err.txt" || { cat "$work/out.txt" "$work/err.txt"; fail "probe failed"; }
read -r _ x y w h < <(grep '^gauge ' "$work/out.txt") || fail "no gauge rectangle"
read -r _ sw sh < <(grep '^screen ' "$work/out.txt") || fail "no screen size"
# The gauge box cut out of the screenshot (its y-up rectangle to netpbm's rows from the top).
top=$((sh - y - h))
pngtopnm "$work/shot.png" | pamcut -left "$x" -top "$top" -width "$w" -height "$h" >"$work/box.ppm"
done_cols=$((w * 50 / 100))
pamcut -left 0 -width "$done_cols" "$work/box.ppm" | ppmhist -noheader >"$work/done.txt"
pamcut -left "$done_cols" -width $((w - done_cols)) "$work/box.ppm" | ppmhist -noheader >"$work/rest.txt"
[[ $(wc -l <"$work/done.txt") -eq 1 ]] || { cat "$work/done.txt"; fail "done part is not one colour"; }
[[ $(wc -l <"$work/rest.txt") -eq 1 ]] || { cat "$work/rest.txt"; fail "rest is not one colour"; }
read -r r g b _ n <"$work/rest.txt"
[[ "$r $g $b $n" == "191 191 191 $(((w - done_cols) * h))" ]] || fail "rest: $(cat "$work/rest.txt")"
read -r r g b _ n <"$work/done.txt"
[[ "$r $g $b" != "191 191 191" && $n -eq $((done_cols * h)) ]] || fail "done: $(cat "$work/done.txt")"
echo ok
