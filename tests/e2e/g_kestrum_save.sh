#!/usr/bin/env bash
# Saving a window as a virtual dataset over one of its own input datasets is refused with the
# self-reference text, and the dataset stays as it was.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA/g_kestrum"
work=$(mktemp -d "${KSMTMP:-/tmp}/gksave.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$data"/utm55 "$data"/utm55.kss "$data"/utm55.alg "$work/"
"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(tail -5 "$work/err.txt")"
window-at 0 0 400 200
open $work/utm55.alg
idle
cb save_alg_as_vds_cb
chooser-ok $work/utm55.kss
idle
STEPS
grep -qxF "notice: Cannot save Virtual Dataset as \"$work/utm55.kss\", this would create a self-referential Virtual Dataset.\\nPlease choose another file name.\\n" "$work/out.txt" ||
    fail "no self-reference notice: $(grep '^notice' "$work/out.txt")"
cmp "$data/utm55.kss" "$work/utm55.kss" || fail "the input dataset was changed"
echo OK
