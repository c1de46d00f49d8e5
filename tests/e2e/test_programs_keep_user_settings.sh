#!/usr/bin/env bash
# A test program started by hand, with the installation named and the user's own home,
# configuration, cache and runtime folders, runs in the tests' environment from its first
# instruction: its test passes, and nothing of the user's is written, not even by the core
# library's load-time code, which stores a default dataset search path in the registry of a user
# who has none.
set -euo pipefail
work=$(mktemp -d "${KSMTMP:-/tmp}/usersettings.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
user="$work/the user"
mkdir -p "$user/home" "$user/config" "$user/cache" "$user/data"
mkdir -m 700 "$user/run"
env -i PATH="$PATH" KESTRUM="$KESTRUM" HOME="$user/home" XDG_CONFIG_HOME="$user/config" \
    XDG_CACHE_HOME="$user/cache" XDG_DATA_HOME="$user/data" XDG_RUNTIME_DIR="$user/run" \
    "$KESTRUM_TEST_BIN/kestrum_platform_test" --gtest_brief=1 \
    --gtest_filter='Environment.DatasetSearchPathDefaultAndUserValue' >"$work/out.txt" 2>&1 ||
    fail "the test program: $(tail -20 "$work/out.txt")"
grep -q '1 test' "$work/out.txt" || fail "no test ran: $(cat "$work/out.txt")"
written=$(cd "$user" && find . -mindepth 2)
[[ -z $written ]] || fail "written into the user's folders: $written"
echo OK
