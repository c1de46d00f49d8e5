#!/usr/bin/env bash
# The image canvas's print command (selector 25) prints the current algorithm as File > Print
# does: the hardcopy engine "ksmhe" of KSMBIN is started, and the user is not told that the
# feature is missing.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA/ksmde"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkcanvasprint.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# An installation whose "ksmhe" writes that it ran.
source "$KESTRUM_SOURCE_DIR/tests/e2e/own_program.bash"
own_program_tree "$work/tree" ksmhe
printf '#!/bin/sh\necho ran >>"%s"\n' "$work/ran.txt" >"$work/tree/bin/linux/ksmhe"
chmod +x "$work/tree/bin/linux/ksmhe"
export KESTRUM="$work/tree"
cp "$data/rgb.alg" "$data/rgb.kss" "$data/rgb" "$work/"
"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
canvas-issue 25
idle
STEPS
grep -qx "issued: 1" "$work/out.txt" || fail "the canvas did not take the command: $(cat "$work/out.txt")"
grep -q "Not Yet Implemented" "$work/out.txt" && fail "the user was told the feature is missing"
for _ in $(seq 600); do [[ -s $work/ran.txt ]] && break; sleep 0.1; done
[[ -s $work/ran.txt ]] || fail "the hardcopy engine was not started: $(grep -i notice "$work/out.txt")"
echo OK
