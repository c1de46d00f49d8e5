#!/usr/bin/env bash
# Start-up of a program on the toolkit through the GUI glue library: the words the toolkit is
# given, the main program's words handed on to the programs it starts, and -help.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksmguig_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gluestart.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset KESTRUM_ARGC KESTRUM_ARGV_1 KESTRUM_ARGV_2 G_VSTARTUP_NODUPE NATIVE_MENU KSM_WM
fail() { echo "FAIL: $*" >&2; exit 1; }
kit_words() { "$@" 2>/dev/null | sed -n 1p; }

defaults="-laf windows -standardcolormax 1.0 -nonativemenubar"
got=$(kit_words "$probe" start -laf motif -title T foo)
[[ $got == "$probe -laf motif foo $defaults" ]] || fail "motif: $got"
got=$(kit_words "$probe" start -laf openlook foo)
[[ $got == "$probe -laf windows openlook foo" ]] || fail "openlook: $got"
got=$(kit_words "$probe" start foo -mingreys 4 bar)
[[ $got == "$probe foo bar $defaults" ]] || fail "mingreys: $got"
# The main program's words are taken over after the program's own...
got=$(KESTRUM_ARGC=2 KESTRUM_ARGV_1=a KESTRUM_ARGV_2=b kit_words "$probe" start x)
[[ $got == "$probe x $defaults a b" ]] || fail "take-over: $got"
# A count that no main program published (more words than the environment holds) takes
# nothing over; it used to make empty words until memory ran out.
got=$(KESTRUM_ARGC=99999999999 KESTRUM_ARGV_1=a timeout 600 "$probe" start x 2>/dev/null | sed -n 1p)
[[ $got == "$probe x $defaults" ]] || fail "damaged count: $got"
# ... unless G_VSTARTUP_NODUPE is set.
got=$(G_VSTARTUP_NODUPE=1 KESTRUM_ARGC=2 KESTRUM_ARGV_1=a KESTRUM_ARGV_2=b kit_words "$probe" start x)
[[ $got == "$probe x $defaults" ]] || fail "nodupe: $got"

# The main program (its name holds g_kestrum) publishes its words for its children.
ln -s "$probe" "$work/g_kestrum"
"$work/g_kestrum" start -font f one 2>/dev/null >"$work/main.txt"
expected="env KESTRUM_ARGC=8
env KESTRUM_ARGV_1=-font
env KESTRUM_ARGV_2=f
env KESTRUM_ARGV_3=one
env KESTRUM_ARGV_4=-laf
env KESTRUM_ARGV_5=windows
env KESTRUM_ARGV_6=-standardcolormax
env KESTRUM_ARGV_7=1.0
env KESTRUM_ARGV_8=-nonativemenubar"
diff <(grep '^env ' "$work/main.txt") <(echo "$expected") || fail "published words"

# -help: the options, byte for byte, and the exit status 0, before the toolkit starts.
"$probe" start -help >"$work/help.txt" 2>/dev/null || fail "-help ended with status $?"
printf '\nKestrum 7.1 command line options\n\n-help, -?          - help\n-font font         - set font\n\n' \
    >"$work/help.expected"
cmp "$work/help.txt" "$work/help.expected" || fail "help text"
"$probe" start x -? >/dev/null 2>&1 || fail "-? ended with status $?"
# -title and -geometry reach the first dialog only; four geometry fields place it measured from
# the top of the screen (y-up: screen height - y - height), two only size it.
read -r _ screen_h < <("$probe" screen 2>/dev/null)
"$probe" first-dialog getval_dialog -title "My title" -geometry 300x200+10+20 2>/dev/null >"$work/d.txt"
diff "$work/d.txt" <(printf 'first My title 10 %d 300 200\nsecond Value Entry 0 0 340 110\n' \
    $((screen_h - 20 - 200))) || fail "placed first dialog"
"$probe" first-dialog getval_dialog -geometry 300x200 -name N 2>/dev/null | sed -n 1p >"$work/d.txt"
[[ $(cat "$work/d.txt") == "first N 0 0 300 200" ]] || fail "sized first dialog: $(cat "$work/d.txt")"

# The product fonts present in the installation are added (a damaged or missing file is passed
# over) and removed at the clean-up, which also gives message boxes back to the error stream.
mkdir -p "$work/tree/win32_fonts"
cp -r "$KESTRUM/bin" "$work/tree/"
font=$(find /usr/share/fonts -name '*.ttf' | sort | sed -n 1p)
cp "$font" "$work/tree/win32_fonts/book.ttf"
echo "not a font" >"$work/tree/win32_fonts/typei.ttf"
KESTRUM="$work/tree" "$probe" fonts >"$work/fonts.txt" 2>"$work/fonts.err"
diff "$work/fonts.txt" <(printf 'fonts: book.ttf\nafter clean-up: none\n') || fail "fonts"
grep -q 'Kestrum: a message box after the clean-up' "$work/fonts.err" || fail "message box after clean-up"
echo OK
