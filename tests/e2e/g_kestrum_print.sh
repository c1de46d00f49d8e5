#!/usr/bin/env bash
# Printing the current window through the hardcopy engine "ksmhe" of KSMBIN: its words are an
# argument vector naming a copy of the algorithm in the private temporary directory, whose
# corners are the window's clip extents; without native printing the default hardcopy control
# file is named instead; a quote in the algorithm's name adds no words; without a "ksmhe" in
# KSMBIN nothing is started (not even one on PATH) and the user is told.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA/ksmde"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkprint.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
export KSMTMP="$work/tmp"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$KSMTMP"
fail() { echo "FAIL: $*" >&2; exit 1; }

# An installation whose program directory (KSMBIN) is our own, with a test "ksmhe" that writes
# its argument vector, one word a line, then a blank line.
mkdir -p "$work/tree/bin/linux" "$work/path"
for d in "$KESTRUM"/*; do [[ $(basename "$d") == bin ]] || ln -s "$d" "$work/tree/"; done
ln -s "$KESTRUM/bin/lib" "$work/tree/bin/lib"
for f in "$KESTRUM"/bin/linux/*; do
    [[ $(basename "$f") == ksmhe ]] || ln -s "$f" "$work/tree/bin/linux/"
done
printf '%s\n' '#include <stdio.h>' \
    'int main(int c, char **v) { FILE *f = fopen(OUT, "a"); for (int i = 0; i < c; i++)' \
    ' fprintf(f, "%s\n", v[i]); fprintf(f, "\n"); return 0; }' >"$work/ksmhe.c"
cc -DOUT="\"$work/argv.txt\"" -o "$work/tree/bin/linux/ksmhe" "$work/ksmhe.c"
cc -DOUT="\"$work/path_argv.txt\"" -o "$work/path/ksmhe" "$work/ksmhe.c"
export KESTRUM="$work/tree"

# Waits until the test engine has written n argument vectors.
wait_runs() {
    for _ in $(seq 100); do
        [[ -f $work/argv.txt && $(grep -c '^$' "$work/argv.txt") -ge $1 ]] && return 0
        sleep 0.1
    done
    fail "ksmhe ran $(grep -c '^$' "$work/argv.txt" 2>/dev/null || echo 0) times, not $1"
}
# The n-th argument vector, words joined by "|".
run() { awk -v n="$1" 'BEGIN {RS = ""; FS = "\n"} NR == n {for (i = 1; i <= NF; i++) printf "%s|", $i}' "$work/argv.txt"; }

cp "$data/rgb.alg" "$data/rgb.kss" "$data/rgb" "$work/"
cp "$data/rgb.alg" "$work/a' -K x.alg"
"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(tail -5 "$work/err.txt")"
window-at 0 0 320 256
open $work/rgb.alg
idle
state
cb open_hardcopy_cb
pref-set "Default PC Printing Flag" 0
cb open_hardcopy_cb
pref-set "Default PC Printing Flag" 1
open $work/a' -K x.alg
idle
cb open_hardcopy_cb
STEPS
wait_runs 3
first=$(run 1)
[[ $first =~ ^ksmhe\|-x\|-a\|([^|]*)\|-P\|-H\|([^|]*)\|$ ]] || fail "words: $first"
a=${BASH_REMATCH[1]}
[[ ${BASH_REMATCH[2]} == "$a" ]] || fail "-H names another file: $first"
private=$(dirname "$a")
[[ $private == "$XDG_RUNTIME_DIR"/* && $(stat -c %a "$private") == 700 ]] ||
    fail "$a is not in the private temporary directory"
[[ $(basename "$a") == updated_copy_of_rgb__*.alg ]] || fail "copy name: $a"
# The copy's corners are the window's clip extents: the whole 320 x 256 frame shown.
/usr/bin/python3 - "$a" <<'PY' || fail "corners of the copy: $(cat "$a")"
import re, sys
text = open(sys.argv[1]).read()
def corner(name):
    block = re.search(name + r" Begin(.*?)" + name + " End", text, re.S).group(1)
    return [float(v) for v in re.findall(r"Meters[XY]\s*=\s*(\S+)", block)]
tl, br = corner("TopLeftCorner"), corner("BottomRightCorner")
if any(abs(g - w) > 1e-6 for g, w in zip(tl + br, [0, 0, 320, 256])):
    sys.exit(f"{tl} {br}")
PY
# Without native printing: the default hardcopy control file, no -P.
second=$(run 2)
[[ $second =~ ^ksmhe\|-x\|-a\|[^|]*\|-h\|paintjet\|-H\|[^|]*\|$ ]] || fail "without -P: $second"
[[ $second != *"|-P|"* ]] || fail "-P with the flag off: $second"
# A name with a quote and switches in it is one word.
third=$(run 3)
[[ $(tr -cd '|' <<<"$third" | wc -c) == 7 ]] || fail "word count: $third"
[[ $third == *"updated_copy_of_a' -K x__"* ]] || fail "name: $third"

# No "ksmhe" in KSMBIN: the notice, and the one on PATH is not run.
rm "$work/tree/bin/linux/ksmhe"
out=$(printf '%s\n' "window-at 0 0 320 256" "open $work/rgb.alg" idle "cb open_hardcopy_cb" |
    PATH="$work/path:$PATH" "$probe" 2>/dev/null)
grep -q '^notice: Could not execute command: ksmhe -x -a .* -P -H .*\\nError was ' <<<"$out" ||
    fail "no notice: $out"
sleep 0.5
[[ ! -e $work/path_argv.txt ]] || fail "the ksmhe on PATH ran"
echo OK
