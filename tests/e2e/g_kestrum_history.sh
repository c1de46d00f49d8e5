#!/usr/bin/env bash
# The File menu's history and the dataset search path of the Preferences dialog: opened files
# come first in the menu, at most "File Hist Max" of them, long paths shortened, a file that does
# not parse left out, and the exit writes exactly those pairs; every edit of the search path is
# stored in the preference store and in KSMDSDIR as the rows joined by ";".
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkhist.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
run() { "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"; }
block() { # the history block printed by the n-th "history" step
    awk -v n="$1" '/^step: history$/ {k++; next} /^step: / {if (k == n) exit} k == n && /^history: / {
        print substr($0, 10)}' "$work/out.txt"
}

# Six algorithms opened with "File Hist Max" 5; the sixth has a 40-character path. A file that
# does not parse is not added. The files lie in the test's folder, the program's working
# directory, and are named through it: the folder's own path is longer than a description keeps
# whole.
cd "$work"
top=/proc/self/cwd
long="$top/klmnopqrstuvwxyz/0123.alg"
[[ ${#long} == 40 ]] || fail "the long path is ${#long} characters"
mkdir -p "$work/klmnopqrstuvwxyz"
for f in h{1,2,3,4,5}.alg klmnopqrstuvwxyz/0123.alg; do
    cp "$KESTRUM_TEST_DATA/ksmde/rgb.alg" "$work/$f"
done
printf 'Algorithm Begin\n\tnot an algorithm\n' >"$work/broken.alg"
short="${top:0:6}.../0123.alg"
{
    printf '%s\n' 'pref-set "File Hist Max" 5' prefs-load history
    for i in 1 2 3 4 5; do echo "open $top/h$i.alg"; done
    echo "open $long"
    echo "open $top/broken.alg"
    echo history
    echo "open $top/h5.alg"
    echo history
    echo exit
} | run
[[ $(block 1) == "File History (off)" ]] || fail "empty history shows: $(block 1)"
want="1 $short"$'\n'"2 $top/h5.alg"$'\n'"3 $top/h4.alg"$'\n'"4 $top/h3.alg"$'\n'"5 $top/h2.alg"
[[ $(block 2) == "$want" ]] || fail "after six files the block is: $(block 2)"
want="1 $top/h5.alg"$'\n'"2 $short"$'\n'"3 $top/h4.alg"$'\n'"4 $top/h3.alg"$'\n'"5 $top/h2.alg"
[[ $(block 3) == "$want" ]] || fail "reopening the second moves it first: $(block 3)"

# The exit wrote exactly five pairs; a new start shows them again.
{
    for n in 1 2 3 4 5 6; do printf 'pref-get "File Hist fspec%d"\npref-get "File Hist desc%d"\n' $n $n; done
    echo history
} | run
grep -qxF "pref: File Hist fspec2 = $long" "$work/out.txt" || fail "pair 2: $(cat "$work/out.txt")"
grep -qxF "pref: File Hist desc2 = $short" "$work/out.txt" || fail "desc 2"
grep -qxF "pref: File Hist fspec5 = $top/h2.alg" "$work/out.txt" || fail "pair 5"
grep -qxE "pref: File Hist fspec6 = (\(none\))?" "$work/out.txt" || fail "a sixth pair was written"
[[ $(block 1) == "$want" ]] || fail "the history read back is: $(block 1)"

# History off: the placeholder comes back, disabled.
printf '%s\n' 'pref-set "File Hist Max" 0' prefs-load history "open $top/h1.alg" history | run
[[ $(block 1) == "File History (off)" && $(block 2) == "File History (off)" ]] ||
    fail "with the history off the block is: $(block 1) / $(block 2)"

# The search path: every edit leaves the store and KSMDSDIR equal to the rows joined by ";". The
# folders are named through the program's working directory, so that the joined rows stay within
# the store's 260 bytes wherever the test's folder is.
mkdir -p "$work/d1" "$work/d2" "$work/d3"
d=$top
{
    echo "cb preferences_cb"
    echo "dsdir select -1"
    echo "dsdir edit"
    echo "dsdir delete"
    echo "dsdir add"
    echo "chooser-ok $d/d1"
    echo "dsdir add"
    echo "chooser-ok $d/d2"
    echo "dsdir select 0"
    echo "dsdir add"
    echo "chooser-ok $d/d3"
    echo prefs
    echo "dsdir select 0"
    echo "dsdir up"
    echo "dsdir select 2"
    echo "dsdir down"
    echo prefs
    echo "dsdir select 0"
    echo "dsdir delete"
    echo prefs
    echo "dsdir edit"
    echo "chooser-ok $d/d2"
    echo prefs
    for _ in 1 2 3; do printf '%s\n' "dsdir select 0" "dsdir delete"; done
    echo prefs
} | run
n=$(grep -cxF "notice: Please select an entry in the searth path list." "$work/out.txt" || true)
[[ $n == 2 ]] || fail "Edit and Delete without a selection gave $n warnings"
ex="$KESTRUM/examples"
paths=$(grep '^search path: ' "$work/out.txt" | sed 's/^search path: //')
envs=$(grep '^KSMDSDIR: ' "$work/out.txt" | sed 's/^KSMDSDIR: //')
want="$d/d3;$ex;$d/d2;$d/d1
$d/d3;$ex;$d/d1;$d/d2
$ex;$d/d1;$d/d2
$ex;$d/d2;$d/d2
(none)"
[[ $paths == "$want" ]] || fail "the stored search path went: $paths"
[[ $envs == "${want%$'\n(none)'}" ]] || fail "KSMDSDIR went: $envs"
[[ $(grep '^KSMDSDIR: ' "$work/out.txt" | tail -1) == "KSMDSDIR: " ]] ||
    fail "an empty list leaves KSMDSDIR set"
echo OK
