#!/usr/bin/env bash
# The toolkit's resource bundles: a dialog of the test bundle is listed identically from the copy
# compiled into the probe and from the installed file (KSM_RESOURCE_FROM_FILE); a file that is not
# a resource file is a bad argument, a damaged one a null result, a missing name "not found".
set -euo pipefail
probe="$KESTRUM/../tests/kit_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/kitprobe.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

for dialog in test_dialog spring_dialog; do
    env -u KSM_RESOURCE_FROM_FILE "$probe" dump kit_test "$dialog" >"$work/compiled.txt"
    KSM_RESOURCE_FROM_FILE=1 "$probe" dump kit_test "$dialog" >"$work/file.txt"
    diff -u "$work/compiled.txt" "$work/file.txt" || fail "$dialog differs between the copies"
done
# The listing itself: classes by name, y-up rectangles in the dialog (Designer's y = 10, height
# 20 in a dialog 320 high is y-up 290). A notebook's pages fill the tab widget's page area (inside
# its frame, below the style's tab bar), and their items keep their places from the page's top.
"$probe" dump kit_test test_dialog >"$work/test_dialog.txt"
for line in 'test_dialog vdialog 0 0 420 320' '  title_label vlabel 10 290 180 20' \
    '  item_list vlistview 10 130 180 150' \
    '    first_page vnotebookPage 202 96 206 188' '      verbose_toggle vtoggle 212 252 120 22' \
    '  image_button vimagebutton 10 40 40 40'; do
    grep -qxF -- "$line" "$work/test_dialog.txt" || fail "missing line: $line"
done

# The installed file is the one read: a changed copy in another installation shows its change.
mkdir -p "$work/tree/bin/lib"
cp "$KESTRUM/bin/lib/kit_test.vr" "$work/tree/bin/lib/"
KESTRUM="$work/tree" KSM_RESOURCE_FROM_FILE=1 "$probe" dump kit_test spring_dialog >/dev/null ||
    fail "a copied bundle does not load"
rm "$work/tree/bin/lib/kit_test.vr"
status=0
out=$(KESTRUM="$work/tree" KSM_RESOURCE_FROM_FILE=1 "$probe" dump kit_test spring_dialog) || status=$?
[[ $status -ne 0 ]] || fail "a missing installed file was not reported"

# A missing name is "not found", not a crash.
status=0
out=$("$probe" dump kit_test no_such_dialog) || status=$?
[[ $status -eq 3 && $out == "error: not found: "* ]] || fail "missing name: status $status, $out"

# Bad magic: the bad-argument exception.
printf 'PK\003\004 not a resource file at all' >"$work/bad.vr"
status=0
out=$("$probe" open "$work/bad.vr") || status=$?
[[ $status -eq 2 && $out == "error: bad argument: "* ]] || fail "bad magic: status $status, $out"

# A damaged file (cut short, or a length running past the end): the null-result exception.
head -c 200 "$KESTRUM/bin/lib/kit_test.vr" >"$work/short.vr"
status=0
out=$("$probe" open "$work/short.vr") || status=$?
[[ $status -eq 4 && $out == "error: null result: "* ]] || fail "damaged file: status $status, $out"
"$probe" open "$KESTRUM/bin/lib/kit_test.vr" | grep -qx 'entries 4' || fail "entry count"
