#!/usr/bin/env bash
# Batch scripts through the installed program: a table of expressions run by g_kestrum -b ends
# with the script's EXIT status and prints exactly the lines python3 computes from the language's
# rules; located stops end the program with status 1 and their report; jobs queued through the
# probe run in order, a cancelled loop ends at a line end and the next job runs, and at the exit
# the parser thread has ended by itself, also when a -b status ends the program while a job
# behind the script runs; a stop at a statement's line end names its line, a variable that names
# a transform type holds it, and a script ended by SIGTERM ends the program by that signal.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/own_process.bash"
prog="$KESTRUM_BIN/g_kestrum"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkbatch.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# A test installation: the build's, with a batch directory of its own that starts with the
# installation's scripts. The test's scripts stand there and are named bare: the program splits
# its -b argument at blanks, and the test's folder may hold one.
mkdir -p "$work/tree/batch"
for d in "$KESTRUM"/*; do [[ $(basename "$d") == batch ]] || ln -s "$d" "$work/tree/"; done
if [[ -d $KESTRUM/batch ]]; then cp "$KESTRUM"/batch/* "$work/tree/batch/"; fi
export KESTRUM="$work/tree"
cat >"$work/tree/batch/util.ksb" <<'KSB'
$from_util = "util ran with " + $n
KSB

cat >"$work/tree/batch/expr.ksb" <<'KSB'
# Each line of the answer is one expression's value.
$out[1] = "abc" + 1.5
$out[2] = "x" + 1 / 3
$out[3] = FORMAT 2.5 0
$out[4] = FORMAT 1.23456 2
$out[5] = "" + 7.9 % 2.5
$out[6] = "" + -7 % 3
$out[7] = "" + POW 2 10
$out[8] = "" + ("B" < "a")
$out[9] = "" + ("ab" < "abc")
$c = COLOURVAL 300, -5, 12.9
$out[10] = "" + GET $c COLOR_RED + "," + GET $c COLOR_GREEN + "," + GET $c COLOR_BLUE
$a[1] = RED
$out[11] = "" + ($a["1"] == RED) + " and " + ($a[1.9] == RED)
$e = GETENV "KESTRUM_BATCH_TEST_UNSET"
$out[12] = "[" + $e + "] " + $ERROR + " " + $ERROR_TEXT
$f = FILEEXT "/a/b"
$out[13] = "[" + $f + "] " + $ERROR + " " + $ERROR_TEXT
$i = 1
$s = 0
sum:
$s = $s + $i
$i = $i + 1
IF $i <= 100 THEN GOTO sum
$out[14] = "" + $s
$n = 7
INCLUDE "util.txt"
$out[15] = $from_util
$out[16] = "" + (0 AND 1) + "," + (0 OR 2) + "," + (! 0)
$answer = $out[1]
$k = 2
join:
$answer = $answer + "\n" + $out[$k]
$k = $k + 1
IF $k <= 16 THEN GOTO join
EXIT 3 $answer
KSB
/usr/bin/python3 - "$work/expected.txt" <<'PY'
import math, sys
def fmt(x, d):
    # FORMAT: floor(x * 10^d + 0.5) / 10^d in fixed point, trailing zeros and point dropped
    t = "%.*f" % (d, math.floor(x * 10 ** d + 0.5) / 10 ** d)
    return t.rstrip("0").rstrip(".") if d and "." in t else t
def plus(s, x):  # string + number
    return s + fmt(x, 10)
def cmod(a, b):  # operands truncated, the remainder takes the left operand's sign
    a, b = int(a), int(b)
    return int(math.fmod(a, b))
def clamp(x):
    return 0 if x < 0 else 255 if x > 255 else int(x)
lines = [
    plus("abc", 1.5), plus("x", 1 / 3), fmt(2.5, 0), fmt(1.23456, 2),
    plus("", cmod(7.9, 2.5)), plus("", cmod(-7, 3)), plus("", 2 ** 10),
    plus("", int(b"B" < b"a")), plus("", int(b"ab" < b"abc")),
    ",".join(str(clamp(v)) for v in (300, -5, 12.9)),
    "1 and 1",
    "[] 1 Invalid Environment Variable", "[] 1 Invalid file specification.",
    plus("", sum(range(1, 101))), "util ran with 7",
    ",".join(str(v) for v in (int(bool(0 and 1)), int(bool(0 or 2)), int(not 0))),
]
open(sys.argv[1], "w").write("\n".join(lines))
PY
set +e
timeout 600 "$prog" -b "expr.ksb" >"$work/expr.out" 2>"$work/expr.err"
rc=$?
set -e
[[ $rc == 3 ]] || fail "expressions: status $rc: $(cat "$work/expr.out" "$work/expr.err")"
cmp "$work/expected.txt" "$work/expr.out" ||
    fail "expressions: $(diff "$work/expected.txt" "$work/expr.out")"
printf 'EXIT 2.9\n' >"$work/tree/batch/exit.ksb"
set +e
timeout 600 "$prog" -b "exit.ksb" >/dev/null 2>&1
rc=$?
set -e
[[ $rc == 2 ]] || fail "EXIT 2.9: status $rc"

# The page set-up through SET and GET on a RAW algorithm whose contents are 2000 x 1000 m.
cat >"$work/tree/batch/page.ksb" <<'KSB'
$a = NEW ALGORITHM
SET $a CONTENTS TOPLEFT METERS_X 0
SET $a CONTENTS TOPLEFT METERS_Y 0
SET $a CONTENTS BOTTOMRIGHT METERS_X 2000
SET $a CONTENTS BOTTOMRIGHT METERS_Y 1000
SET PAGE WIDTH 10 INCHES
SET PAGE HEIGHT TO 10 INCHES
SET PAGE TOP BORDER 0 MM
SET PAGE BOTTOM BORDER 0 MM
SET PAGE LEFT BORDER 0 MM
SET PAGE RIGHT BORDER 0 INCHES
SET $a PAGE CONSTRAINTS SCALE
SET PAGE AUTOVARY_VALUE
$r = "" + GET PAGE SCALE
SET PAGE CENTER VERTICAL
$r = $r + "\n" + GET PAGE TOP BORDER + " " + GET PAGE BOTTOM BORDER MM
SET PAGE WIDTH 254 MM
$r = $r + "\n" + GET $a PAGE WIDTH INCHES
SET PAGE SIZE "a4"
$r = $r + "\n" + GET PAGE WIDTH MM + " " + GET PAGE SIZE
SET PAGE WIDTH 215.9 MM
SET PAGE HEIGHT 279.4 MM
$r = $r + "\n" + GET PAGE SIZE
SET PAGE HEIGHT 279.8 MM
$r = $r + "\n" + GET PAGE SIZE
SET $a ROTATION 90
$r = $r + "\n" + GET $a ROTATION
EXIT 4 $r
KSB
/usr/bin/python3 - "$work/page.expected" <<'PY'
import math, sys
def fmt(x, d=10):
    t = "%.*f" % (d, math.floor(x * 10 ** d + 0.5) / 10 ** d)
    return t.rstrip("0").rstrip(".") if d and "." in t else t
scale = 2000 * 1000 / 10 / 25.4    # the contents fitted to the page inside no borders
content_h = 1000 / scale * 39.37007874015748  # inches on paper
border = (10 - content_h) / 2
lines = [fmt(scale), fmt(border) + " " + fmt(border * 25.4), fmt(254 / 25.4),
         fmt(210) + " A4", "Custom", "US Letter", fmt(90)]
open(sys.argv[1], "w").write("\n".join(lines))
PY
set +e
timeout 600 "$prog" -b "page.ksb" >"$work/page.out" 2>&1
rc=$?
set -e
[[ $rc == 4 ]] || fail "page: status $rc: $(cat "$work/page.out")"
cmp "$work/page.expected" "$work/page.out" || fail "page: $(diff "$work/page.expected" "$work/page.out")"

# Preferences go to the program's store and come back from it.
printf 'SET PREFERENCE "Batch Test Size" TO 3.25\n$v = GET PREFERENCE "Batch Test Size" 0\nEXIT 5 "" + $v\n' >"$work/tree/batch/pref.ksb"
set +e
out=$(timeout 600 "$prog" -b "pref.ksb" 2>&1)
rc=$?
set -e
[[ $rc == 5 && $out == 3.25 ]] || fail "preference: status $rc, output '$out'"

# DELETE removes on the GUI thread: a dataset header with its data file, a directory whose
# symbolic link to the outside is removed and not followed, and a missing file reports.
mkdir -p "$work/del/tree" "$work/outside"
echo h >"$work/del/img.kss"; echo d >"$work/del/img"; echo k >"$work/outside/keep"
ln -s "$work/outside" "$work/del/tree/link"
printf 'DELETE "%s"\n$a = $ERROR\nDELETE "%s"\n$b = $ERROR\nDELETE "%s"\nEXIT 6 "" + $a + $b + $ERROR + " " + $ERROR_TEXT\n' \
    "$work/del/img.kss" "$work/del/tree" "$work/del/img.kss" >"$work/tree/batch/del.ksb"
set +e
out=$(timeout 600 "$prog" -b "del.ksb" 2>&1)
rc=$?
set -e
[[ $rc == 6 && $out == "001 Could not remove file" ]] || fail "delete: status $rc, output '$out'"
[[ ! -e $work/del/img && ! -e $work/del/tree && -e $work/outside/keep ]] || fail "delete: files left"

# SYSTEM: a program's output, error output and status; a program ended by a signal stops the
# script.
cat >"$work/tree/batch/sys.ksb" <<'KSB'
SYSTEM "sh -c \"printf out; printf err >&2; exit 3\""
$r = $SYS_STDOUT + " " + $SYS_STDERR + " " + $SYS_RCODE
SYSTEM "printf [%s] \"a b\""
EXIT 8 $r + " " + $SYS_STDOUT
KSB
set +e
out=$(timeout 600 "$prog" -b "sys.ksb" 2>&1)
rc=$?
set -e
[[ $rc == 8 && $out == "out err 3 [a b]" ]] || fail "system: status $rc, output '$out'"
cat >"$work/tree/batch/sig.ksb" <<'KSB'
SYSTEM "sh -c \"kill -TERM $$\""
EXIT 0
KSB
set +e
out=$(timeout 600 "$prog" -b "sig.ksb" 2>&1)
rc=$?
set -e
[[ $rc == 1 && $out == *"System Command terminated by signal: 15"* ]] ||
    fail "system signal: status $rc, output '$out'"

# Located stops: status 1 within a minute and the report on the output.
stop() {
    local name=$1 text=$2
    set +e
    timeout 600 "$prog" -b "$name.ksb" >"$work/$name.out" 2>&1
    local rc=$?
    set -e
    [[ $rc == 1 ]] || fail "$name: status $rc: $(cat "$work/$name.out")"
    grep -qF -- "$text" "$work/$name.out" || fail "$name: $(cat "$work/$name.out")"
}
printf '$a = 1\n$a = = 1\n' >"$work/tree/batch/twice.ksb"
stop twice "parse error - near: \"=\" on line 2 of file \"$work/tree/batch/twice.ksb\"."
printf 'GOTO nowhere\n' >"$work/tree/batch/nowhere.ksb"
stop nowhere 'Missing label "nowhere" for goto on line 1'
printf '$x = 1 / 0\n' >"$work/tree/batch/div.ksb"
stop div "divide by zero"
printf '$x = 1 %% 0\n' >"$work/tree/batch/mod.ksb"
stop mod "divide by zero"
printf '$t = RED\n$t = "text"\n' >"$work/tree/batch/type.ksb"
stop type "Attempt to change variable type"
printf 'INCLUDE 5\n' >"$work/tree/batch/inc.ksb"
stop inc "Include must be a file name"
: >"$work/tree/batch/empty.ksb"
stop empty "parse error"
printf '$x = 1\n$x += 1\n' >"$work/tree/batch/compound.ksb"
stop compound "parse error"
printf '{\n' >"$work/tree/batch/brace.ksb"
stop brace "Invalid character"
/usr/bin/python3 -c "print('\$x = ' + '(' * 20000 + '1' + ')' * 20000)" >"$work/tree/batch/deep.ksb"
stop deep "parser stack overflow"
printf 'SETENV "KSMBIN" "/tmp"\n' >"$work/tree/batch/ksmbin.ksb"
stop ksmbin "Environment variable KSMBIN cannot be changed by a script"
# A stop found at the line end of a statement names the statement's own line.
for statement in '$z = 1 / 0' 'PRINTLN 1 / 0' 'IF 5 EXISTS THEN GOTO x' 'SYSTEM 5' 'EXIT "a" 3'; do
    { printf '$a = 1\n'; printf '%s\n' "$statement"; printf '$b = 2\n'; } >"$work/tree/batch/line.ksb"
    stop line "on line 2 of file \"$work/tree/batch/line.ksb\"."
done
# A transform type held in a variable is the type: it compares with the type words.
printf '$t = 3\nNEW $t TRANSFORM\nIF $t == EXP THEN GOTO typed\nEXIT 2\ntyped:\nEXIT 4 "exp"\n' \
    >"$work/ttype.ksb"
set +e
out=$(timeout 600 "$prog" -b - <"$work/ttype.ksb" 2>&1)
rc=$?
set -e
[[ $rc == 4 && $out == exp ]] || fail "transform type variable: status $rc: $out"
# A run that a kill request ends has not succeeded: the program ends by the signal, not with 0.
printf 'SYSTEM "touch \\"%s/looping\\""\nagain:\n$i = 1\nGOTO again\n' "$work" >"$work/forever.ksb"
"$prog" -b - <"$work/forever.ksb" >"$work/forever.out" 2>&1 &
looping=$!
own_process "$looping"
trap 'signal_own KILL "$looping"; rm -rf "$work"' EXIT
for _ in $(seq 1 600); do
    [[ -e $work/looping ]] && break
    sleep 0.1
done
[[ -e $work/looping ]] || fail "the endless script never ran: $(cat "$work/forever.out")"
signal_own TERM "$looping"
set +e
wait "$looping"
rc=$?
set -e
[[ $rc == $((128 + 15)) ]] || fail "a script ended by SIGTERM: status $rc: $(cat "$work/forever.out")"

# The spool through the probe.
printf 'EXIT 11\n' >"$work/tree/batch/e1.ksb"
printf 'EXIT 12\n' >"$work/tree/batch/e2.ksb"
printf 'EXIT 13\n' >"$work/tree/batch/e3.ksb"
printf 'again:\n$i = 1\nGOTO again\n' >"$work/tree/batch/loop.ksb"
timeout 600 "$probe" >"$work/probe.txt" 2>"$work/probe.err" <<'STEPS' ||
batch-queue e1
batch-queue e2
batch-queue e3
batch-wait
# cancel
batch-queue loop
batch-queue e1
batch-running
jobs
batch-cancel running
batch-wait
# exit
batch-queue loop
batch-running
exit
STEPS
    fail "probe: $(err_report "$work/probe.err")"
n=$(sed -n 's/^queued: job \([0-9]*\) e1$/\1/p' "$work/probe.txt" | head -1)
[[ -n $n ]] || fail "no job queued: $(cat "$work/probe.txt")"
for i in 1 2 3; do
    grep -qxF "queued: job $((n + i - 1)) e$i" "$work/probe.txt" || fail "job numbers: $(cat "$work/probe.txt")"
done
[[ $(grep '^batch: job' "$work/probe.txt" | head -3) == "batch: job $n status 11 message 
batch: job $((n + 1)) status 12 message 
batch: job $((n + 2)) status 13 message " ]] || fail "completions: $(grep '^batch: job' "$work/probe.txt")"
cancel=$(sed -n '/^step: # cancel/,/^step: # exit/p' "$work/probe.txt")
l=$((n + 3))
[[ $(grep '^job ' <<<"$cancel") == "job $l loop Running
job $((l + 1)) e1 Spooled" ]] || fail "jobs: $cancel"
[[ $(grep '^batch: job' <<<"$cancel") == "batch: job $l status 1 message 
batch: job $((l + 1)) status 11 message " ]] || fail "cancel: $cancel"
tail -1 "$work/probe.txt" | grep -qxF "parser thread: ended" || fail "exit: $(tail -3 "$work/probe.txt")"
# A -b script's status other than 0 ends the program with it; the job spooled behind it, which
# the parser thread takes up at once, is ended first.
printf 'EXIT 5 "five"\n' >"$work/tree/batch/e5.ksb"
set +e
timeout 600 "$probe" >"$work/bexit.txt" 2>"$work/bexit.err" <<'STEPS'
batch-b e5
batch-queue loop
batch-wait
STEPS
rc=$?
set -e
[[ $rc == 5 ]] || fail "-b exit: status $rc: $(err_report "$work/bexit.err")"
# The message goes out as the script gave it, without a line end; the spooled job, ended, may
# report its end (status 1) before the parser thread does.
ending=$(tail -2 "$work/bexit.txt")
[[ $ending == *$'\n'"fiveparser thread: ended" || $ending == "fiveparser thread: ended" ||
    $ending =~ ^five"batch: job "[0-9]+" status 1 message "$'\n'"parser thread: ended"$ ]] ||
    fail "-b exit: $(tail -3 "$work/bexit.txt")"
# Objects and windows against GDAL: the red layer reads band 3 and the blue layer band 1, and the
# window then shows what gdal_translate makes of bands 3, 2, 1; turning the green layer off
# leaves red and blue as they were and green 0.
data="$KESTRUM_TEST_DATA"
cat >"$work/tree/batch/swap.ksb" <<'KSB'
$a = COPY ALGORITHM FROM WINDOW
FIRST RED LAYER
SET LAYER INPUT 1 BAND 3
$count = GET LAYER BAND COUNT
FIRST BLUE LAYER
SET LAYER INPUT 1 BAND 1
COPY $a TO WINDOW
EXIT 0 "bands " + $count
KSB
cat >"$work/tree/batch/green_off.ksb" <<'KSB'
$a = COPY ALGORITHM FROM WINDOW
FIRST GREEN LAYER
TURN LAYER OFF
$on = LAYER ACTIVE
COPY $a TO WINDOW
EXIT 0 "active " + $on
KSB
cat >"$work/tree/batch/windows.ksb" <<'KSB'
LAST WINDOW
$last = WINDOW
NEXT WINDOW
$again = WINDOW == $last
EXIT 0 "" + $again + " " + $ERROR
KSB
timeout 600 "$probe" >"$work/objects.txt" 2>"$work/objects.err" <<STEPS ||
window-at 0 0 320 256
open $data/ksmde/rgb.alg
idle
batch swap
idle
dump $work/swap.ppm
batch green_off
idle
dump $work/green.ppm
cb open_window_cb
batch windows
exit
STEPS
    fail "objects probe: $(err_report "$work/objects.err")"
bands=$(gdalinfo "$data/ksmde/rgb" | grep -c '^Band ')
grep -qxF "batch: job 2 status 0 message bands $bands" "$work/objects.txt" ||
    fail "band count: $(grep '^batch: job' "$work/objects.txt")"
gdal_translate -q -of PNM -b 3 -b 2 -b 1 "$data/ksmde/rgb" "$work/swap_ref.ppm"
cmp <(ppmtoppm <"$work/swap_ref.ppm") <(ppmtoppm <"$work/swap.ppm") ||
    fail "the swapped bands differ from GDAL's"
grep -qxF "batch: job 3 status 0 message active 0" "$work/objects.txt" ||
    fail "green off: $(grep '^batch: job' "$work/objects.txt")"
/usr/bin/python3 - "$work/swap.ppm" "$work/green.ppm" <<'PY' || fail "the green layer is not off"
import sys
def read(path):
    data = open(path, "rb").read()
    parts, at = [], 0
    while len(parts) < 4:  # P6, width, height, maximum
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[at:end])
        at = end
    return data[at + 1:]
before, after = read(sys.argv[1]), read(sys.argv[2])
assert len(before) == len(after)
assert all(v == 0 for v in after[1::3]), "green is not 0"
assert after[0::3] == before[0::3] and after[2::3] == before[2::3], "red or blue changed"
assert any(v for v in before[1::3]), "green was 0 before"
PY
grep -qxF "batch: job 4 status 0 message 1 0" "$work/objects.txt" ||
    fail "NEXT WINDOW on the last window: $(grep '^batch: job' "$work/objects.txt")"
echo OK
