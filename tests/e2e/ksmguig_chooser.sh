#!/usr/bin/env bash
# The shared file chooser: the "Files of Type:" rows of the dataset, save and algorithm types with
# the installation's translators, the remembered filter, names typed into a caller's text item
# sought in the start directories, OK on a missing file and the extension OK gives a name under
# All Supported Files.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksmguig_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gluechsr.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$probe" chsr-filters 10 >"$work/10.txt" 2>/dev/null || fail "type 10: $(cat "$work/10.txt")"
expected='row All Files (*.*)
row All Supported Files (.all files)
row Kestrum Raster Dataset (.kss)
row Kestrum Algorithm (.alg)'
diff -u <(echo "$expected") <(head -4 "$work/10.txt") || fail "type 10 begins otherwise"
# Then the translators that read, as the test translator of the installation describes them.
rows=$(grep -c '^row ' "$work/10.txt")
[[ $rows -gt 4 ]] || fail "type 10 has no translator rows"
grep -qx 'current .all files|All Supported Files ' "$work/10.txt" || fail "type 10 current filter"

"$probe" chsr-filters 11 >"$work/11.txt" 2>/dev/null || fail "type 11"
expected='row Kestrum Algorithm (.alg)
row Kestrum Raster Dataset (.kss)
row Kestrum Virtual Dataset (.kss)'
diff -u <(echo "$expected") <(head -3 "$work/11.txt") || fail "type 11 begins otherwise"
! grep -q 'All Supported Files' <(grep '^row ' "$work/11.txt") || fail "a save type offers All Supported Files"
grep -qx 'current .alg|Kestrum Algorithm ' "$work/11.txt" || fail "type 11 current filter"

# Type 2 starts on All Supported Files; the row chosen in the chooser is the next record's start.
"$probe" chsr-filters 2 >"$work/2.txt" 2>/dev/null
grep -qx 'current .all files|All Supported Files ' "$work/2.txt" || fail "type 2: $(cat "$work/2.txt")"
# A name typed without extension into a script's chooser on All Supported Files of algorithms
# alone: the script receives it with ".alg", the only type the chooser takes.
"$probe" chsr-ok 2 "$work/new" '$$BATCH::Select File' >"$work/new.txt" 2>/dev/null ||
    fail "OK new: $(cat "$work/new.txt")"
grep -qx "notify $work/new.alg 0" "$work/new.txt" || fail "completion of new: $(cat "$work/new.txt")"
"$probe" chsr-filters 2 0 >"$work/2b.txt" 2>/dev/null
grep -qx 'chosen .alg|Kestrum Algorithm ' "$work/2b.txt" || fail "choice: $(cat "$work/2b.txt")"
grep -qx 'next .alg|Kestrum Algorithm ' "$work/2b.txt" || fail "not remembered: $(cat "$work/2b.txt")"
"$probe" chsr-filters 2 >"$work/2c.txt" 2>/dev/null
grep -qx 'current .alg|Kestrum Algorithm ' "$work/2c.txt" || fail "not remembered by the next program"

# Typed names: start directories x;y, only y/a.alg exists.
mkdir -p "$work/x" "$work/y"
: >"$work/y/a.alg"
"$probe" reg-set-string 'Software\Nordvane Imaging\Common' DatasetSearchPath "$work/x;$work/y"
"$probe" chsr-type 2 a >"$work/a.txt" 2>/dev/null || fail "typing a: $(cat "$work/a.txt")"
grep -qx "notify $work/y/a.alg 0" "$work/a.txt" || fail "typing a: $(cat "$work/a.txt")"
grep -qx "file $work/y/a.alg" "$work/a.txt" || fail "not taken: $(cat "$work/a.txt")"
"$probe" chsr-type 2 sub/b >"$work/b.txt" 2>/dev/null || fail "typing sub/b"
grep -qxF "notice: Could not find:\\nsub in following directories: $work/x;$work/y" "$work/b.txt" ||
    fail "typing sub/b: $(cat "$work/b.txt")"
! grep -q '^notify' "$work/b.txt" || fail "sub/b reached the notify"
grep -qx 'file (none)' "$work/b.txt" || fail "sub/b was taken"

# OK on a missing file: the notice, and the chooser stays open.
"$probe" chsr-ok 2 "$work/y/missing.alg" >"$work/ok.txt" 2>/dev/null || fail "OK"
grep -qxF "notice: Unable to load non-existent file:\\n"$'\t'"$work/y/missing.alg" "$work/ok.txt" ||
    fail "missing file: $(cat "$work/ok.txt")"
grep -qx 'open 1 file (none)' "$work/ok.txt" || fail "after OK: $(cat "$work/ok.txt")"
# OK on the name without extension: completed to the file that exists.
"$probe" chsr-ok 2 "$work/y/a" >"$work/ok2.txt" 2>/dev/null || fail "OK a"
grep -qx "notify $work/y/a.alg 0" "$work/ok2.txt" || fail "completion: $(cat "$work/ok2.txt")"
echo OK
