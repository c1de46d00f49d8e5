#!/usr/bin/env bash
# The preference store between processes: integers in their unsigned form, the fallback to an
# earlier version's key, the last-path table two programs share, rectangles on another screen.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksmguig_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/glueprefs.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$probe" pref-save-int count -1
[[ $("$probe" pref-load-string count none) == 4294967295 ]] || fail "stored form"
[[ $("$probe" pref-load-int count 0) == -1 ]] || fail "loaded value"

# Only under "Kestrum 6.5": text loads find it, the binary load does not.
"$probe" reg-set-string 'Software\Nordvane Imaging\Kestrum 6.5' old 65
[[ $("$probe" pref-load-int old 0) == 65 ]] || fail "6.5 text"
[[ $("$probe" pref-load-binary old || true) == missing ]] || fail "6.5 binary"

# Two programs, one path each: both stay.
"$probe" lastdir-put /x/a.alg
"$probe" lastdir-put /y/b.kss
[[ $("$probe" pref-load-string KSM_filechsr_prefs none) == $'.alg\n/x/a.alg\n.kss\n/y/b.kss' ]] ||
    fail "table: $("$probe" pref-load-string KSM_filechsr_prefs none)"
[[ $("$probe" lastdir-get .ALG) == /x/a.alg ]] || fail "look-up"
# The store's file holds exactly that text (and its terminating zero).
grep -q 'KSM_filechsr_prefs' -r "$KSM_REGISTRY_DIR" || fail "no value in the store's files"

# A rectangle saved on a screen 1,024 wide loads on one 1,280 wide with x and width x 1.25.
# scripts/install-deps installs Xvfb: its absence is a failure.
command -v Xvfb >/dev/null || fail "Xvfb is missing"
unset QT_QPA_PLATFORM
bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1024x768x24" \
    "$probe" rect-save box 101 40 401 300 2>/dev/null
[[ $("$probe" pref-load-string box none) == 401,300,101,40,1024,768 ]] ||
    fail "saved: $("$probe" pref-load-string box none)"
got=$(bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1280x768x24" \
    "$probe" rect-load box 2>/dev/null)
[[ $got == "126 40 501 300" ]] || fail "loaded on 1280: $got"
echo OK
