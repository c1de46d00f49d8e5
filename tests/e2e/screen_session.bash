# Sourced by the screen tests that drive the installed g_kestrum as a person does:
# screen_test NAME makes the work folder $work (work_folder.bash), keeps the tip of the day from
# taking the focus and the display's platform from the test environment, and defines fail;
# screen_session SCRIPT ARGS... runs the script under an X server of 1280 x 1024 with openbox,
# its output in $work/out.txt and $work/err.txt, and fails the test when it fails.
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
source "$(dirname "${BASH_SOURCE[0]}")/work_folder.bash"
fail() { echo "FAIL: $*" >&2; exit 1; }
screen_test() {
    work_folder "$1"
    "$KESTRUM_TEST_BIN/ksmguig_probe" pref-save-int "Show tips at startup 7.1" 0 >/dev/null 2>&1
    unset QT_QPA_PLATFORM
}
screen_session() {
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1280x1024x24" \
        bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" bash "$@" \
        >"$work/out.txt" 2>"$work/err.txt" ||
        { err_report "$work/err.txt" 20; cat "$work/out.txt"; fail "the session failed"; }
}
