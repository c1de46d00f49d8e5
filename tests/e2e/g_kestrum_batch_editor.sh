#!/usr/bin/env bash
# The batch script editor from the Batch menu: a new script is saved under the typed name (one
# with a blank); saving over a script asks first and a "no" keeps the old text; a read-only script gets the permission warning and keeps its text; closing
# with unsaved changes offers to save them.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkedit.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

new="$work/my script.ksb"
printf 'old\r\n' >"$work/old.ksb"
printf 'locked\r\n' >"$work/locked.ksb"
chmod 444 "$work/locked.ksb"
out=$("$probe" 2>"$work/err.txt" <<STEPS
cb batch_gui_cb
cb batch_gui_cb
field be_edit_name $new
field be_edit_text PRINTLN 1
press be_edit_save
field be_edit_name $work/old.ksb
press be_edit_save
answer no
field be_edit_name $work/locked.ksb
press be_edit_save
field be_edit_text PRINTLN 2
press be_edit_close
answer no
text be_edit_dialog be_edit_name
exit
STEPS
) || fail "probe: $(tail -5 "$work/err.txt")"
echo "$out" >"$work/out.txt"
[ "$(grep -c "be_edit_dialog" "$work/err.txt" || true)" = 0 ] || fail "$(cat "$work/err.txt")"
[ "$(cat "$new")" = 'PRINTLN 1' ] || fail "new script: $(od -c "$new")"
[ "$(cat "$work/old.ksb")" = $'old\r' ] || fail "overwrite said no: $(od -c "$work/old.ksb")"
grep -qF "The file \"$work/old.ksb\" exists.  Do you wish to overwrite?" <<<"$out" ||
    fail "no overwrite question: $out"
grep -qF "You do not have write permissions for \"$work/locked.ksb\"/n" <<<"$out" ||
    fail "no permission warning: $out"
[ "$(cat "$work/locked.ksb")" = $'locked\r' ] || fail "read-only script changed"
grep -qF "The file \"$work/locked.ksb\" has been modified.  Do you wish to save before exiting?" \
    <<<"$out" || fail "no question on closing: $out"
echo ok
