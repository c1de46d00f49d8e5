#!/usr/bin/env bash
# The installation holds only the suite's programs: no program built for the tests is in KSMBIN
# (a menu file naming one could run it), and the helpers the suite starts for itself (the link
# runner and the link manager) are only in KSMBIN's folder "private", started by full path.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
build=$(dirname "$KESTRUM")
work=$(mktemp -d "$KSMTMP/e2e-installed-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install: $(err_report "$work/install.log")"
bin=$work/prefix/bin/linux
[[ -x $bin/g_kestrum && -x $bin/imp_netpbm && -x $bin/cat ]] || fail "no programs in $bin"
ls "$bin" >"$work/ls.txt"
for test_program in ksm_testchild ksmlink_test dl_argtest ksm_testplugin.so; do
    ! grep -qx "$test_program" "$work/ls.txt" || fail "test program $test_program installed in KSMBIN"
    [[ -x $KESTRUM_TEST_BIN/$test_program || -f $KESTRUM_TEST_BIN/$test_program ]] ||
        fail "$test_program not beside the tests in $KESTRUM_TEST_BIN"
done
for helper in dl_runner dl_manager ksm_linkmgr; do
    ! grep -qx "$helper" "$work/ls.txt" || fail "$helper in top-level KSMBIN"
done
for helper in dl_runner ksm_linkmgr ksm_compile_so; do
    [[ -x $bin/private/$helper ]] || fail "$helper not in KSMBIN/private"
done
# The link manager runs from its folder (it finds the libraries one level up).
out=$("$bin/private/ksm_linkmgr" 2>&1 || true)
grep -q "Wrong number of arguments" <<<"$out" || fail "ksm_linkmgr from private/: $out"
echo "PASS"
