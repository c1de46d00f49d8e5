#!/usr/bin/env bash
# The main window's menus and toolbars from the installation's files: a menu file of comments
# only ends the program with status 1 and the reader's message; an unknown callback is warned
# about and the program runs on; a menu entry starts a program of KSMBIN by its bare name with
# exactly that name as its only argument, or with the further words of a quoted command word as
# its arguments (quotes keep blanks), while a relative or absolute path, or a command that only a
# shell could run, starts nothing;
# a sub-menu marked PIN may be torn off, another not; switching the "Common Functions" toolbar off
# shrinks the main window by one toolbar row (30).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkmenus.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# An installation whose config directory and program directory (KSMBIN) are our own copies.
make_tree() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree/bin/linux"
    for d in "$KESTRUM"/*; do
        [[ $(basename "$d") == config || $(basename "$d") == bin ]] || ln -s "$d" "$work/tree/"
    done
    cp -r "$KESTRUM/config" "$work/tree/config"
    ln -s "$KESTRUM/bin/lib" "$work/tree/bin/lib"
    for f in "$KESTRUM"/bin/linux/*; do ln -s "$f" "$work/tree/bin/linux/"; done
}

make_tree
printf '# nothing but a comment\n' >"$work/tree/config/filemenu.ksm"
set +e
KESTRUM="$work/tree" "$probe" </dev/null >/dev/null 2>"$work/empty.err"
rc=$?
set -e
[[ $rc == 1 ]] || fail "a menu file of comments: status $rc"
grep -qxF 'Error in user menu:  menu with no buttons ' "$work/empty.err" ||
    fail "message: $(cat "$work/empty.err")"

make_tree
bin="$work/tree/bin/linux"
mkdir -p "$work/elsewhere"
# A program that writes its argument vector, as started (a script would see its own path).
printf '%s\n' '#include <stdio.h>' \
    'int main(int c, char **v) { FILE *f = fopen(OUT, "a"); for (int i = 0; i < c; i++)' \
    ' fprintf(f, "%s|", v[i]); fprintf(f, "\n"); return 0; }' >"$work/kstest_prog.c"
cc -DOUT="\"$work/started.txt\"" -o "$bin/kstest_prog" "$work/kstest_prog.c"
cp "$bin/kstest_prog" "$work/elsewhere/kstest_prog"
cat >"$work/tree/config/filemenu.ksm" <<MENU
Bad      "an unknown callback"     CALLBACK nosuch_cb
Prog     "the test program"        kstest_prog
Words    "with switches"           "kstest_prog -d 'Two words' -e x"
Shell    "a shell's command"       "kstest_prog -e x; kstest_prog"
Up       "a relative path"         ../kstest_prog
Abs      "an absolute path"        "'$work/elsewhere/kstest_prog'"
Tools    "a pinnable sub-menu"     MENU
PIN
Inner    "inside it"               NOP
END
Plain    "a sub-menu"              MENU
Inner    "inside it"               NOP
END
MENU
KESTRUM="$work/tree" "$probe" >"$work/out.txt" 2>"$work/err.txt" <<'STEPS' ||
item file_menu Prog
item file_menu Words
item file_menu Shell
item file_menu Up
item file_menu Abs
item file_menu Bad
menu file_menu
toolbar "Common Functions" on
toolbar "Common Functions" off
state
STEPS
    fail "probe: $(err_report "$work/err.txt")"
grep -qxF 'notice: Warning: Could not find CALLBACK nosuch_cb for menu item Bad\n' "$work/out.txt" ||
    fail "no warning for the unknown callback: $(grep notice "$work/out.txt")"
grep -q '^step: state$' "$work/out.txt" || fail "the program did not run on"
grep -qxF 'entry: Tools [pinnable]' "$work/out.txt" && grep -qxF 'entry: Plain' "$work/out.txt" ||
    fail "pinnable sub-menus: $(grep '^entry:' "$work/out.txt")"
for _ in $(seq 1 600); do [[ -s $work/started.txt ]] && break; sleep 0.1; done
sleep 0.5
for _ in $(seq 1 600); do (($(wc -l <"$work/started.txt") >= 2)) && break; sleep 0.1; done
[[ $(sort "$work/started.txt") == "kstest_prog|"$'\n'"kstest_prog|-d|Two words|-e|x|" ]] ||
    fail "started: $(cat "$work/started.txt" 2>/dev/null)"
grep -qxF 'notice: Problem starting kstest_prog -e x; kstest_prog: Cannot run command: kstest_prog -e x; kstest_prog' "$work/out.txt" ||
    fail "a shell's command was not refused: $(grep notice "$work/out.txt")"
[[ $(grep -c "^notice: Problem starting .*kstest_prog'\\?: .*refused" "$work/out.txt") == 2 ]] ||
    fail "paths were not refused: $(grep notice "$work/out.txt")"
read -r _ _ _ on_h < <(grep '^main size:' "$work/out.txt" | sed -n 1p)
read -r _ _ _ off_h < <(grep '^main size:' "$work/out.txt" | sed -n 2p)
((on_h - off_h == 30)) || fail "the main window went from $on_h to $off_h"
echo OK
