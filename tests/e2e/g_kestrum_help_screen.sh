#!/usr/bin/env bash
# Help pages and the home page where no web browser is installed, as a person meets them in the
# installed main program under Xvfb with openbox: Help > User Guide (the menu opened by its
# letter, the entry by the arrow keys) shows a notice that names the manual's file, and
# Utilities > Dataset Explorer one that names the page to open; each notice's picture equals
# that of a notice with the expected text. The desktop's viewer is left without any browser (no
# desktop files, a BROWSER that fails), or is not installed at all: either way the person is told.
set -euo pipefail
prog="$KESTRUM_BIN/g_kestrum"
source "$(dirname "$0")/screen_session.bash"
screen_test gkhelp
mkdir "$work/nothing"
manual="${KESTRUM%/}/online_manuals/linux/User_Guide.html"
[[ -f $manual ]] || fail "no manual installed at $manual"

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Under the X server: $1 the program, $2 the work folder, $3 the manual's file.
set -euo pipefail
prog=$1 w=$2 manual=$3
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
screen() { xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$w/screen.png" || true; }
told() { # $1 the picture's name: the notice that comes up, answered
    local n
    n=$(new_notice "") || exit 1
    shot "$n" "$w/$1.ppm"
    answer "$n" Return
}
# The program's viewer finds no browser (the window manager, already running, keeps its own
# settings).
export BROWSER=false XDG_DATA_HOME="$w/nothing" XDG_DATA_DIRS="$w/nothing" \
    XDG_CONFIG_HOME="$w/nothing" XDG_CONFIG_DIRS="$w/nothing"
start_main_window
# The Help menu lists the manuals by name: "KWV COMPRESSOR", "Release Notes", "User Guide".
menu alt+h
xdotool key Down Down Return
told guide
menu alt+u
xdotool key x # Dataset E&xplorer...
told explorer
notice_like warning "No web browser could show the help page.\n\nOpen this file in a web browser to read it:\n$manual" \
    "$w/guide_ref.ppm"
notice_like warning "You do not appear to have a web browser installed on your system.\nYou must install a browser such as Internet Expolorer or Netscape\nbefore performing this operation.\n\nThe page to open is http://www.kestrum.example" \
    "$w/explorer_ref.ppm"
echo "done"
SESSION

screen_session "$work/session.sh" "$prog" "$work" "$manual"
grep -q '^done$' "$work/out.txt" || fail "the session did not finish: $(cat "$work/out.txt")"
failed=
cmp -s "$work/guide.ppm" "$work/guide_ref.ppm" ||
    { echo "FAIL: Help > User Guide does not say which file to open" >&2; failed=1; }
cmp -s "$work/explorer.ppm" "$work/explorer_ref.ppm" ||
    { echo "FAIL: Dataset Explorer does not say which page to open" >&2; failed=1; }
[[ -z $failed ]] || exit 1
echo OK
