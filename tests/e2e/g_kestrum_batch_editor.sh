#!/usr/bin/env bash
# The batch script editor from the Batch menu: a new script is saved under the typed name (one
# with a blank); saving over a script asks first and a "no" keeps the old text; a read-only script gets the permission warning and keeps its text; closing
# with unsaved changes offers to save them; Run saves the script and runs it as a batch job (its
# first Run without a name asks for one), reporting in the batch output window. The program's
# menus name no batch editor yet: the editor is opened by its callback, as the Batch menu would.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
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
) || fail "probe: $(err_report "$work/err.txt")"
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

# Run: the edited text is saved, then runs as a job; it writes a file and its end is reported.
run="$work/run.ksb"
printf 'old\r\n' >"$run"
out=$("$probe" 2>"$work/err2.txt" <<STEPS
cb batch_gui_cb
field be_edit_name $run
field be_edit_text SET OUTPUT TO "$work/ran.txt"
press be_edit_run
answer yes
batch-wait
idle
output-text
press be_edit_close
exit
STEPS
) || fail "run probe: $(err_report "$work/err2.txt")"
[ "$(cat "$run")" = "SET OUTPUT TO \"$work/ran.txt\"" ] || fail "run did not save: $(od -c "$run")"
[ -e "$work/ran.txt" ] || fail "the script did not run: $out"
grep -qF "ended with status 0" <<<"$out" || fail "no report in the output window: $out"
echo ok
