#!/usr/bin/env bash
# Under a real X server (Xvfb): a dialog of the extended class with a registered tip shows no tip
# as the pointer arrives on the item and shows it below the item after a rest of one second
# (pixels of the tip colour counted by ppmhist); the file chooser's first opening is 50 wider
# than its dialog and at least 440 high (measured by pamfile).
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksmguig_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gluetip.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in Xvfb pngtopnm ppmhist pamfile pamcut; do
    command -v $tool >/dev/null || fail "$tool is not installed"
done

# Pixels of exactly the tip colour in a picture.
tip_pixels() {
    ppmhist -noheader "$1" | awk '$1 == 255 && $2 == 255 && $3 == 220 { n += $5 } END { print n + 0 }'
}

bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1024x768x24" \
    "$probe" tooltip-shots "$work/first.png" "$work/second.png" \
    >"$work/out.txt" 2>"$work/err.txt" || { cat "$work/out.txt" "$work/err.txt"; fail "probe failed"; }
read -r _ ix itop iw ih < <(grep '^item ' "$work/out.txt")
grep -q '^tip .* open 1$' "$work/out.txt" || fail "the tip is not open: $(cat "$work/out.txt")"
pngtopnm "$work/first.png" >"$work/first.ppm"
pngtopnm "$work/second.png" >"$work/second.ppm"
[[ $(tip_pixels "$work/first.ppm") -eq 0 ]] || fail "the tip shows at once"
total=$(tip_pixels "$work/second.ppm")
[[ $total -gt 100 ]] || fail "no tip after the rest ($total pixels)"
# Every one of them below the item.
below=$(pamcut -top $((itop + ih)) "$work/second.ppm" | ppmhist -noheader |
    awk '$1 == 255 && $2 == 255 && $3 == 220 { n += $5 } END { print n + 0 }')
[[ $below -eq $total ]] || fail "$((total - below)) tip pixels above the item's bottom"

bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1024x768x24" \
    "$probe" chooser-size "$work/chooser.png" \
    >"$work/size.txt" 2>"$work/err.txt" || { cat "$work/size.txt" "$work/err.txt"; fail "chooser"; }
read -r _ bw bh < <(grep '^before ' "$work/size.txt")
pngtopnm "$work/chooser.png" >"$work/chooser.ppm"
read -r w h < <(pamfile "$work/chooser.ppm" | sed -E 's/.* ([0-9]+) by ([0-9]+) .*/\1 \2/')
[[ $w -eq $((bw + 50)) ]] || fail "chooser width $w, dialog $bw"
[[ $h -ge 440 ]] || fail "chooser height $h"
echo OK
