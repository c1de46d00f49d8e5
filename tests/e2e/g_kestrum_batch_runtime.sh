#!/usr/bin/env bash
# The run time of batch scripts through the installed program: the per-run variables and EXIT's
# status and message, scripts from standard input, a missing script; SYSTEM's words, streams,
# background runs and statuses; page lengths, corners, functions and FORMAT judged by python3;
# a colour preference across two runs; LISTDIR against find; and SAVE AS DATASET of a window's
# algorithm against gdal_translate, with its refusals writing nothing, and none of it left by an
# exit in its middle; the page fitted to a hardcopy control file.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkbrt.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# A private installation copy and registry. The test's scripts stand in its batch folder and are
# named bare: the program splits its -b argument at blanks, and the test's folder may hold one.
mkdir -p "$work/tree/batch" "$work/registry"
for d in "$KESTRUM"/*; do [[ $(basename "$d") == batch ]] || ln -s "$d" "$work/tree/"; done
if [[ -d $KESTRUM/batch ]]; then cp "$KESTRUM"/batch/* "$work/tree/batch/"; fi
export KESTRUM="$work/tree" KSM_REGISTRY_DIR="$work/registry"

# run NAME WORDS...: g_kestrum -b, its status in $rc and its output in $out.
run() {
    set +e
    out=$(timeout 600 "$prog" -b "$*" 2>"$work/stderr")
    rc=$?
    set -e
}

# Arguments: the name's extension becomes ".ksb" in the installation's batch directory.
cat >"$work/tree/batch/args_t.ksb" <<'KSB'
SET OUTPUT TO $ARGV[1]
PRINTLN $ARGC
PRINTLN $ARGV[0]
PRINTLN $ARGV[2]
PRINTLN $ERROR
PRINTLN $ERROR_TEXT
EXIT 42 "args done"
KSB
(cd "$work" && run args_t.anything OUT two && [[ $rc == 42 && $out == "args done" ]]) ||
    fail "args: status or message"
# Every line of the output file ends in a carriage return and a line feed.
[[ $(cat "$work/OUT") == $'3.000000\r\nargs_t.anything\r\ntwo\r\n0.000000\r\n\r' ]] ||
    fail "args: OUT $(cat -A "$work/OUT")"
set +e
out=$(printf 'EXIT 7 "from input"\n' | timeout 600 "$prog" -b - 2>&1)
rc=$?
set -e
[[ $rc == 7 && $out == "from input" ]] || fail "standard input: $rc '$out'"
run no_such_script
[[ $rc == 1 && $out == *"Cannot open file"* ]] || fail "missing script: $rc '$out'"
printf '$a = 1\nGOTO nowhere\n$b = 2\n' >"$work/tree/batch/fwd.ksb"
run "fwd.ksb"
[[ $rc == 1 && $out =~ Missing\ label\ \"nowhere\"\ for\ goto\ on\ line\ [0-9]+ ]] || fail "goto: $rc '$out'"

# SYSTEM.
cd "$work"
cat >"$work/tree/batch/sys.ksb" <<'KSB'
SYSTEM "printf [%s] \"a b\""
$r = $SYS_STDOUT
SYSTEM "printf [%s]  x"
$r = $r + " " + $SYS_STDOUT
SYSTEM "   printf lead"
$r = $r + " " + $SYS_STDOUT
SYSTEM "no-such-program-kestrum"
$r = $r + " " + $SYS_RCODE
SYSTEM "touch M &"
$r = $r + " " + $SYS_RCODE + "[" + $SYS_STDOUT + "]"
SYSTEM "sh -c \"exit 99\""
$r = $r + " " + $SYS_RCODE
EXIT 3 $r
KSB
run "sys.ksb"
[[ $rc == 3 && $out == "[a b] [][x] lead 1 0[] 99" ]] || fail "system: $rc '$out'"
for _ in $(seq 600); do [[ -e $work/M ]] && break; sleep 0.1; done
[[ -e $work/M ]] || fail "the background command did not run"
printf 'SYSTEM "touch \\"Q"\nEXIT 0\n' >"$work/tree/batch/quote.ksb"
run "quote.ksb"
[[ $rc == 1 && $out == *"Command argument does not have a matching quote"* && ! -e $work/Q ]] ||
    fail "quote: $rc '$out'"
printf 'SYSTEM "sh -c \\"kill -TERM $$\\""\nEXIT 0\n' >"$work/tree/batch/term.ksb"
run "term.ksb"
[[ $rc == 1 && $out == *"System Command terminated by signal: 15"* ]] || fail "signal: $rc '$out'"

# A child writing 3,000,000 bytes to its error stream and then 3,000,000 to its output: both
# arrive whole (each handed back through EXIT's message).
for stream in ERR OUT; do
    printf 'SYSTEM "sh -c \\"yes x | head -n 1500000 >&2; yes y | head -n 1500000\\""\nEXIT 6 $SYS_STD%s\n' \
        "$stream" >"$work/tree/batch/long.ksb"
    set +e
    timeout 600 "$prog" -b "long.ksb" >"$work/long.$stream" 2>"$work/stderr"
    rc=$?
    set -e
    want=$([[ $stream == ERR ]] && echo x || echo y)
    [[ $rc == 6 && $(grep -c "^$want\$" "$work/long.$stream") == 1500000 &&
        $(wc -l <"$work/long.$stream") == 1500000 ]] || fail "long $stream: $rc $(wc -l <"$work/long.$stream")"
done

# Pages, corners, functions and FORMAT: one line each, checked by python3.
cat >"$work/tree/batch/calc.ksb" <<'KSB'
$a = NEW ALGORITHM
SET $a COORDSYS EN
SET PAGE WIDTH 210 MM
SET PAGE HEIGHT 297 MM
SET PAGE LEFT BORDER "12.5" MM
SET PAGE RIGHT BORDER 10 MM
SET PAGE TOP BORDER 0.5 INCHES
SET PAGE BOTTOM BORDER 1 INCHES
SET PAGE SCALE 25000
SET $a CONTENTS TOPLEFT EASTINGS 500000
SET $a CONTENTS TOPLEFT NORTHINGS 4000000
SET CONTENTS TOPLEFT FROM TOPLEFT
$o = (FORMAT GET PAGE WIDTH 12)
$o = $o + "\n" + GET PAGE WIDTH MM
$o = $o + "\n" + (FORMAT GET PAGE LEFT BORDER 12)
$o = $o + "\n" + (FORMAT GET PAGE WIDTH 12) + " " + (FORMAT GET PAGE HEIGHT 12)
$o = $o + " " + (FORMAT GET PAGE LEFT BORDER 12) + " " + (FORMAT GET PAGE RIGHT BORDER 12)
$o = $o + " " + (FORMAT GET PAGE TOP BORDER 12) + " " + (FORMAT GET PAGE BOTTOM BORDER 12)
$o = $o + " " + (FORMAT GET PAGE SCALE 12)
$o = $o + " " + (FORMAT GET $a CONTENTS TOPLEFT EASTINGS 9) + " " + (FORMAT GET $a CONTENTS TOPLEFT NORTHINGS 9)
$o = $o + " " + (FORMAT GET $a CONTENTS BOTTOMRIGHT EASTINGS 9) + " " + (FORMAT GET $a CONTENTS BOTTOMRIGHT NORTHINGS 9)
$o = $o + "\n" + (FORMAT (SIN 0.7) 17) + " " + (FORMAT (COS 0.7) 17) + " " + (FORMAT (TAN 0.7) 17)
$o = $o + " " + (FORMAT (ASIN 0.7) 17) + " " + (FORMAT (ACOS 0.7) 17) + " " + (FORMAT (ATAN 0.7) 17)
$o = $o + " " + (FORMAT (ABS -0.7) 17) + " " + (FORMAT (POW 0.7 2.5) 17) + " " + (FORMAT (SQRT 0.7) 17)
$o = $o + " " + (FORMAT (FLOOR 0.7) 17) + " " + (FORMAT (CEIL 0.7) 17) + " " + (FORMAT (LOGE 0.7) 17)
$o = $o + " " + (FORMAT (LOG10 0.7) 17) + " " + (FORMAT (EXPE 0.7) 17) + " " + (POW 2 "3")
$o = $o + "\n" + (FORMAT 2.5 0) + " " + (FORMAT 1.23 3) + " " + (FORMAT 2.0 2)
EXIT 4 $o
KSB
run "calc.ksb"
[[ $rc == 4 ]] || fail "calc: $rc '$out'"
printf '%s\n' "$out" >"$work/calc.out"
/usr/bin/python3 - "$work/calc.out" <<'PY' || fail "calc: $(cat "$work/calc.out")"
import math, sys
lines = open(sys.argv[1]).read().split("\n")
assert lines[0] == "%.12f" % (210 / 25.4), lines[0]
assert abs(float(lines[1]) - 210) < 1e-9, lines[1]
assert lines[2] == "%.12f" % (12.5 / 25.4), lines[2]
w, h, l, r, t, b, scale, tlx, tly, brx, bry = map(float, lines[3].split())
assert abs(brx - (tlx + (w - l - r) * scale * 0.0254)) < 1e-6, (brx, tlx)
assert abs(bry - (tly - (h - t - b) * scale * 0.0254)) < 1e-6, (bry, tly)
got = [float(v) for v in lines[4].split()]
x = 0.7
want = [math.sin(x), math.cos(x), math.tan(x), math.asin(x), math.acos(x), math.atan(x),
        abs(-x), math.pow(x, 2.5), math.sqrt(x), math.floor(x), math.ceil(x), math.log(x),
        math.log10(x), math.exp(x), 0]
assert len(got) == len(want), got
for g, e in zip(got, want):
    assert abs(g - e) <= 1e-12, (g, e)
assert lines[5] == "3 1.23 2", lines[5]
PY

# FIT PAGE TO HARDCOPY with a hardcopy control file chosen through preferences: the device's
# dots over its resolution; the borders cleared.
cat >"$work/tree/batch/fit.ksb" <<'KSB'
SET PREFERENCE "Default PC Printing Flag" 0 INTEGER
SET PREFERENCE "Default Hardcopy Control File" "paintjet.hc"
$a = NEW ALGORITHM
SET $a COORDSYS EN
SET $a CONTENTS TOPLEFT EASTINGS 0
SET $a CONTENTS TOPLEFT NORTHINGS 300
SET $a CONTENTS BOTTOMRIGHT EASTINGS 400
SET $a CONTENTS BOTTOMRIGHT NORTHINGS 0
SET PAGE CONSTRAINTS BORDER
SET PAGE LEFT BORDER 1 INCHES
FIT PAGE TO HARDCOPY
EXIT 3 "" + GET PAGE WIDTH + " " + GET PAGE HEIGHT + " " + GET PAGE LEFT BORDER
KSB
run "fit.ksb"
hc="$KESTRUM/hardcopy/paintjet.hc"
want=$(awk '/DotsPerInchAcross/{a=$3} /DotsPerInchDown/{d=$3} /MaximumDotsAcross/{ma=$3}
            /MaximumDotsDown/{md=$3} END{printf "%g %g 0", ma / a, md / d}' "$hc")
[[ $rc == 3 && $out == "$want" ]] || fail "fit page: $rc '$out', want '$want'"

# A colour preference set in one run reads back in the next; one never set gives its default.
printf 'SET PREFERENCE "kstest_colour" 300 128 -1\nEXIT 2\n' >"$work/tree/batch/pset.ksb"
run "pset.ksb"
[[ $rc == 2 ]] || fail "preference set: $rc '$out'"
grep -rqF "44 128 255" "$work/registry" || fail "registry: $(grep -r kstest_colour "$work/registry")"
cat >"$work/tree/batch/pget.ksb" <<'KSB'
$c = GET PREFERENCE "kstest_colour" 1 2 3
$d = GET PREFERENCE "kstest_never" 4 5 6
EXIT 9 "" + GET $c COLOR_RED + " " + GET $c COLOR_GREEN + " " + GET $c COLOR_BLUE + " " + GET $d COLOR_RED + " " + GET $d COLOR_GREEN + " " + GET $d COLOR_BLUE
KSB
run "pget.ksb"
[[ $rc == 9 && $out == "44 128 255 4 5 6" ]] || fail "preference get: $rc '$out'"
# A colour value as the default asks for a colour preference.
cat >"$work/tree/batch/pgetc.ksb" <<'KSB'
$k = COLORVAL 7, 8, 9
$e = GET PREFERENCE "kstest_never2" $k
$f = GET PREFERENCE "kstest_colour" $k
EXIT 9 "" + GET $e COLOR_RED + " " + GET $e COLOR_GREEN + " " + GET $e COLOR_BLUE + " " + GET $f COLOR_RED + " " + GET $f COLOR_GREEN + " " + GET $f COLOR_BLUE
KSB
run "pgetc.ksb"
[[ $rc == 9 && $out == "7 8 9 44 128 255" ]] || fail "preference get with a colour default: $rc '$out'"
# An integer preference keeps its sign in its run and the next; a colour stored as the text
# "300 20 10" reads back with each number's low byte.
printf 'SET PREFERENCE "kstest_int" -5 INTEGER\n$v = GET PREFERENCE "kstest_int" 0 INTEGER\nSET PREFERENCE "kstest_rgb" "300 20 10"\nEXIT 2 "" + $v\n' \
    >"$work/tree/batch/pint.ksb"
run "pint.ksb"
[[ $rc == 2 && $out == "-5" ]] || fail "integer preference: $rc '$out'"
cat >"$work/tree/batch/pint2.ksb" <<'KSB'
$v = GET PREFERENCE "kstest_int" 0 INTEGER
$c = GET PREFERENCE "kstest_rgb" 1 2 3
EXIT 9 "" + $v + " " + GET $c COLOR_RED + " " + GET $c COLOR_GREEN + " " + GET $c COLOR_BLUE
KSB
run "pint2.ksb"
[[ $rc == 9 && $out == "-5 44 20 10" ]] || fail "preferences next run: $rc '$out'"

# LISTDIR RECURSIVE against find: each path once, a directory's files before its
# subdirectories', then one empty element.
t="$work/t"
mkdir -p "$t/sub/deep" "$t/.hidden" "$t/b"
touch "$t/a.kss" "$t/z.kss" "$t/note.txt" "$t/sub/c.kss" "$t/sub/deep/d.kss" "$t/.hidden/h.kss" "$t/b/e.kss"
ln -s .. "$t/sub/up"
cat >"$work/tree/batch/list.ksb" <<KSB
\$l = LISTDIR "$t" ".kss" RECURSIVE
\$i = 1
\$o = ""
more:
\$o = \$o + "<" + \$l[\$i] + ">"
\$i = \$i + 1
IF \$l[\$i - 1] != "" THEN GOTO more
EXIT 5 \$o
KSB
run "list.ksb"
[[ $rc == 5 ]] || fail "listdir: $rc '$out'"
printf '%s\n' "$out" >"$work/list.out"
(cd "$t" && find "$t" -path '*/.*' -prune -o -name '*.kss' -print) >"$work/find.out"
/usr/bin/python3 - "$work/list.out" "$work/find.out" <<'PY' || fail "listdir: $(cat "$work/list.out")"
import os, re, sys
got = re.findall(r"<([^>]*)>", open(sys.argv[1]).read())
assert got and got[-1] == "", got  # the end element
got.pop()
want = open(sys.argv[2]).read().splitlines()
assert sorted(got) == sorted(want) and len(got) == len(set(got)), (got, want)
# A directory's files come before those of its subdirectories.
for i, p in enumerate(got):
    for q in got[i + 1:]:
        assert not os.path.dirname(p).startswith(os.path.dirname(q) + "/"), (p, q)
PY

# SAVE AS DATASET of the window's algorithm.
mkdir "$work/out"
cat >"$work/tree/batch/save.ksb" <<KSB
\$a = COPY ALGORITHM FROM WINDOW
SAVE \$a AS DATASET "$work/out/x.kss" INT16 "none" 320 256
EXIT 0 "" + \$ERROR + "[" + \$ERROR_TEXT + "]"
KSB
cat >"$work/tree/batch/refuse.ksb" <<KSB
\$a = COPY ALGORITHM FROM WINDOW
SAVE \$a AS DATASET "$work/out/y.kss" UINT8 300 320 256
\$o = \$ERROR_TEXT
SAVE \$a AS DATASET "$work/out/y.kss" INT16 1.5 320 256
\$o = \$o + "\n" + \$ERROR_TEXT
SAVE \$a AS DATASET "nodot"
\$o = \$o + "\n" + \$ERROR_TEXT
SAVE \$a AS DATASET "$data/ksmde/rgb.kss"
\$o = \$o + "\n" + \$ERROR_TEXT
EXIT 0 \$o
KSB
cp "$data/ksmde/rgb.kss" "$work/rgb.kss.before"
timeout 600 "$probe" >"$work/save.txt" 2>"$work/save.err" <<STEPS || fail "save probe: $(err_report "$work/save.err")"
window-at 0 0 320 256
open $data/ksmde/rgb.alg
idle
batch save
batch refuse
exit
STEPS
done=$(sed -n 's/^batch: job [0-9]* //p' "$work/save.txt")
[[ $(sed -n 1p <<<"$done") == "status 0 message 0[]" ]] || fail "save: $done"
gdal_translate -q -ot Int16 -of ENVI -co INTERLEAVE=BIL -b 3 -b 2 -b 1 "$data/ksmde/rgb" "$work/twin.bil"
cmp "$work/out/x" "$work/twin.bil" || fail "the saved data differ from gdal_translate's"
want='Null value (300.000000) > maximum (255.000000) for specified output type\nBad output null value (1.5), contains fractional portion when output type is an integer\nInvalid output file specification: nodot\nThe file "'"$data/ksmde/rgb.kss"'" is a source dataset for the current Algorithm\nPlease choose a different file name'
[[ $(sed -n 2p <<<"$done") == "status 0 message $want" ]] || fail "refusals: $(sed -n 2p <<<"$done")"
[[ $(ls "$work/out") == $'x\nx.kss' ]] || fail "refusals wrote: $(ls "$work/out")"
cmp "$data/ksmde/rgb.kss" "$work/rgb.kss.before" || fail "the source changed"
# The program leaves while a script is caught in the middle of writing a dataset (its writes
# held for good): the exit ends within its wait for the script, and nothing of the dataset is
# left, neither the file nor the temporary file it was being written into.
mkdir "$work/held"
cat >"$work/tree/batch/held.ksb" <<KSB
\$a = COPY ALGORITHM FROM WINDOW
SAVE \$a AS DATASET "$work/held/x.kss" INT16 "none" 320 256
KSB
timeout 600 "$probe" >"$work/held.txt" 2>"$work/held.err" <<STEPS || fail "held probe: $(err_report "$work/held.err")"
window-at 0 0 320 256
open $data/ksmde/rgb.alg
idle
hold-writes
batch-queue held
held-write
exit
STEPS
grep -qx 'held-write: held' "$work/held.txt" || fail "no write held: $(cat "$work/held.txt")"
[[ -z $(ls -A "$work/held") ]] || fail "the exit left: $(ls -A "$work/held")"
echo OK
