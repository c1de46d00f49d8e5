#!/usr/bin/env bash
# Tips of the day from a CR LF file of three tips with the stored number 2: the third tip shows
# with one line feed, Next Tip is disabled and 0 is stored; "Show tips at startup 7.1" stored as
# 0 shows nothing. Help pages and web addresses open through the xdg-open on the PATH.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksmguig_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gluetips.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# An installation of its own for the tips file.
tree="$work/tree"
mkdir -p "$tree/config" "$tree/bin"
ln -s "$KESTRUM/bin/linux" "$tree/bin/linux"
ln -s "$KESTRUM/bin/lib" "$tree/bin/lib"
printf '# comment\r\nFirst tip.\r\n\r\nSecond tip.\r\nThird tip.\r\n' >"$tree/config/tips_7.1.ksm"
tips() { KESTRUM="$tree" "$probe" tips "$@" 2>/dev/null; }

"$probe" pref-save-int "Tip of the day number" 2 >/dev/null 2>&1
out=$(tips 1)
expected='tip Third tip.\n next disabled
tip Third tip.\n next disabled
open 0 stored 0'
[[ "$out" == "$expected" ]] || fail "three tips from 2: $out"
# From 0, Next Tip walks the tips; the wrap leaves it disabled.
out=$(tips 2)
expected='tip First tip.\n next enabled
tip Second tip.\n next enabled
tip Third tip.\n next disabled
open 0 stored 0'
[[ "$out" == "$expected" ]] || fail "three tips from 0: $out"
# A stored number past a shortened file starts again at the first tip.
"$probe" pref-save-int "Tip of the day number" 7 >/dev/null 2>&1
[[ $(tips | head -1) == 'tip First tip.\n next enabled' ]] || fail "number past the end"
"$probe" pref-save-int "Show tips at startup 7.1" 0 >/dev/null 2>&1
[[ $(tips) == 'no tip dialog' ]] || fail "tips shown although switched off"
# The installation's own tips file reads.
"$probe" pref-save-int "Show tips at startup 7.1" 1 >/dev/null 2>&1
"$probe" pref-save-int "Tip of the day number" 0 >/dev/null 2>&1
[[ $("$probe" tips 2>/dev/null | head -1) == "tip An algorithm keeps"* ]] || fail "installed tips file"

# Help and the web browser through a test xdg-open that records its words.
mkdir "$work/bin"
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$@" >>"$work/opened.txt"
SH
chmod +x "$work/bin/xdg-open"
wait_opened() { # number of lines expected
    for _ in $(seq 600); do
        [[ -f "$work/opened.txt" && $(wc -l <"$work/opened.txt") -ge $1 ]] && return 0
        sleep 0.1
    done
    return 1
}
[[ $(PATH="$work/bin:$PATH" "$probe" help - DSHDR_ED 2>/dev/null) == 'help 0' ]] || fail "help status"
wait_opened 1 || fail "xdg-open not started for help"
[[ $(sed -n 1p "$work/opened.txt") == "file://$KESTRUM/online_manuals/linux/User_Guide.html#DSHDR_ED" ]] ||
    fail "help page: $(cat "$work/opened.txt")"
[[ -f "$KESTRUM/online_manuals/linux/User_Guide.html" ]] || fail "no User_Guide.html installed"
grep -q 'id="DSHDR_ED"' "$KESTRUM/online_manuals/linux/User_Guide.html" || fail "no DSHDR_ED anchor"
PATH="$work/bin:$PATH" "$probe" help Release_Notes.hlp WHATS_NEW >/dev/null 2>&1
wait_opened 2 || fail "xdg-open not started for the release notes"
[[ $(sed -n 2p "$work/opened.txt") == "file://$KESTRUM/online_manuals/linux/Release_Notes.html#WHATS_NEW" ]] ||
    fail "release notes: $(cat "$work/opened.txt")"
PATH="$work/bin:$PATH" "$probe" web >/dev/null 2>&1
wait_opened 3 || fail "xdg-open not started for the web"
[[ $(sed -n 3p "$work/opened.txt") == "http://www.kestrum.example" ]] || fail "web: $(cat "$work/opened.txt")"
# Without a viewer: 1.
[[ $(PATH="$work/none" "$probe" help - DSHDR_ED 2>/dev/null) == 'help 1' ]] || fail "help without viewer"
echo ok
