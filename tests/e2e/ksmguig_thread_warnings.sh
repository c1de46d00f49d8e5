#!/usr/bin/env bash
# Four workers post 2,000 warnings each through the GUI thread's event pool while the GUI thread
# keeps recording errors (each takes the library lock): no hang, every warning shown once, each
# worker's in its order.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksmguig_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gluewarn.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

timeout 240 "$probe" thread-warnings 4 2000 >"$work/out.txt" 2>/dev/null || fail "status $?"
grep -qx 'shown 8000 of 8000' "$work/out.txt" || fail "$(tail -1 "$work/out.txt")"
for w in 0 1 2 3; do
    grep "^notice: worker $w warning " "$work/out.txt" | sed 's/.* //' >"$work/w$w.txt"
    diff -q "$work/w$w.txt" <(seq 0 1999) >/dev/null || fail "worker $w: not each warning once in order"
done
echo OK
