#!/usr/bin/env bash
# The main program follows "Reproject on the fly" as the user sets it in Preferences, without a
# restart: with the preference off, a UTM 55 layer of a UTM 56 algorithm is refused ("Incompatible
# coordinate systems") and switched off; once the user turns it on in the dialog, the same
# algorithm opens with its layer on.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA/g_kestrum"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkreproj.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$data"/utm55 "$data"/utm55.kss "$work/"
# A UTM 56 algorithm around the dataset's place.
source "$(dirname "$0")/utm56_alg.bash"
utm56_alg "$data/utm55.alg" "$work/utm56.alg"
mkdir -p "$KSM_REGISTRY_DIR/user"
printf '%s\n' '[Software\Nordvane Imaging\Common]' '"UseReprojectOnFly"=1:0\x00' \
    >"$KSM_REGISTRY_DIR/user/registry"
printf '%s\n' 'window-at 0 0 400 200' "open $work/utm56.alg" idle state '# preference on' \
    'cb preferences_cb' idle 'press prefs_reproject_on_fly' idle "open $work/utm56.alg" idle \
    state | "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"
before=$(sed -n '1,/^step: # preference on/p' "$work/out.txt")
after=$(sed -n '/^step: # preference on/,$p' "$work/out.txt")
grep -qxF "notice: Incompatible coordinate systems" <<<"$before" ||
    fail "the layer was not refused with the preference off: $before"
grep -qxF "layer 1: $work/utm55.kss off=1" <<<"$before" || fail "layer, preference off: $before"
! grep -q "Incompatible coordinate systems" <<<"$after" ||
    fail "the layer was refused after the preference was turned on: $after"
grep -qxF "layer 1: $work/utm55.kss off=0" <<<"$after" || fail "layer, preference on: $after"
grep -qF '"UseReprojectOnFly"=1:1' "$KSM_REGISTRY_DIR/user/registry" ||
    fail "the preference was not stored: $(cat "$KSM_REGISTRY_DIR/user/registry")"
echo OK
