#!/usr/bin/env bash
# Saving a window as a virtual dataset over one of its own input datasets is refused with the
# self-reference text, and the dataset stays as it was. Save As Dataset: over a source dataset it is
# refused; elsewhere the job gets the window's output size and writes the dataset, and a second
# save of the window reuses the job; closing the window frees it. The window's image copied to the
# clipboard is the picture the window shows, before and after a zoom; a 3-D window only says how
# to copy it instead. The save choosers offer the window's own algorithm file, and for an
# algorithm never saved only the folder last used, not the last window's file.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA/g_kestrum"
work=$(mktemp -d "${KSMTMP:-/tmp}/gksave.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$data"/utm55 "$data"/utm55.kss "$data"/utm55.alg "$work/"
cp "$KESTRUM_TEST_DATA"/ksmde/rgb "$KESTRUM_TEST_DATA"/ksmde/rgb.kss "$KESTRUM_TEST_DATA"/ksmde/rgb.alg "$work/"
"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 400 200
open $work/utm55.alg
idle
cb save_alg_as_vds_cb
chooser-ok $work/utm55.kss
idle
# over a source
saveas-dataset $work/utm55.kss
press output_ok
idle
# elsewhere
saveas-dataset $work/out.kss
press output_ok
saveas-wait
idle
state
# again
saveas-dataset $work/out2.kss
state
cb close_current_dest_cb
idle
STEPS
grep -qxF "notice: Cannot save Virtual Dataset as \"$work/utm55.kss\", this would create a self-referential Virtual Dataset.\\nPlease choose another file name.\\n" "$work/out.txt" ||
    fail "no self-reference notice: $(grep '^notice' "$work/out.txt")"
cmp "$data/utm55.kss" "$work/utm55.kss" || fail "the input dataset was changed"

part() { awk -v s="step: # $1" '$0 == s {on = 1; next} /^step: #/ {on = 0} on' "$work/out.txt"; }
grep -qxF "notice: The file \"$work/utm55.kss\" is a source dataset for the current Algorithm\nPlease choose a different file name" <(part "over a source") ||
    fail "Save As Dataset over a source: $(part "over a source")"
elsewhere=$(part "elsewhere")
grep -qxF "notice: Save As Dataset \"$work/out.kss\" Complete" <<<"$elsewhere" ||
    fail "the job did not complete: $elsewhere $(part again)"
# The dialog offers the dataset's own cells: 80 x 40 of bytes.
grep -qxF "save job 1: running=0 80 x 40 of type 2 to $work/out.kss" <<<"$elsewhere" ||
    fail "job: $elsewhere"
grep -qxF "save job 1: running=0 80 x 40 of type 2 to $work/out2.kss" <(part "again") ||
    fail "second save: $(part again)"
[[ -e "$work/out.kss" ]] || fail "no dataset was written"

"$probe" >"$work/clip.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
dump $work/shown1.ppm
cb save_image_to_clipboard_cb
clipboard-dump $work/copied1.ppm
zoom 9
idle
dump $work/shown2.ppm
cb save_image_to_clipboard_cb
clipboard-dump $work/copied2.ppm
d3 idle
# 3d
cb save_image_to_clipboard_cb
clipboard-dump $work/copied3.ppm
STEPS
for i in 1 2; do
    [[ -s $work/shown$i.ppm ]] || fail "no picture $i: $(grep dump "$work/clip.txt")"
    cmp "$work/shown$i.ppm" "$work/copied$i.ppm" || fail "the clipboard's image $i is not the window's"
done
! cmp -s "$work/shown1.ppm" "$work/shown2.ppm" || fail "the zoom changed nothing"
d3=$(awk '$0 == "step: # 3d" {on = 1; next} on && /^notice: /' "$work/clip.txt")
[[ $d3 == 'notice: Save Image to Clipboard is only supported on 2D image windows.  To save a 3D image window use "Save As..." or Alt-Print Screen to copy the currently active window to the clipboard (make sure the window is not covered by another window).' ]] ||
    fail "3-D copy: $d3"
cmp "$work/copied2.ppm" "$work/copied3.ppm" || fail "a 3-D window changed the clipboard"

"$probe" >"$work/names.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
cb save_alg_as_cb
state
cb save_alg_as_vds_cb
state
window-at 400 0 320 256
cb save_alg_as_cb
state
cb save_alg_as_vds_cb
state
STEPS
got=$(grep '^chooser: Save As' "$work/names.txt")
want="chooser: Save As... = $work/rgb.alg
chooser: Save As Virtual Dataset = $work/rgb.kss
chooser: Save As... = $work/
chooser: Save As Virtual Dataset = $work/"
[[ $got == "$want" ]] || fail "chooser names:
$got"
echo OK
