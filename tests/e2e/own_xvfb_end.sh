#!/usr/bin/env bash
# The X server of own_xvfb.bash is ended even when it misses the first SIGTERM, as the server does
# with one that comes just before it goes to sleep on its clients: a stand-in "Xvfb" first on the
# PATH reports its display and sleeps on through the first SIGTERM, and own_xvfb.bash still ends at
# once with its command's status, the stand-in gone. (Once the helper waited for ever, and the
# test that used it ran into CTest's timeout.)
set -euo pipefail
work=$(mktemp -d "${KSMTMP:-/tmp}/ownxvfb.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/bin"
cat >"$work/bin/Xvfb" <<EOF
#!/usr/bin/env bash
echo \$\$ >"$work/pid"
terms=0
trap 'terms=\$((terms + 1)); echo \$terms >"$work/terms"; ((terms < 2)) || exit 0' TERM
echo 99 >&3
exec 3>&-
while :; do sleep 0.05; done
EOF
chmod +x "$work/bin/Xvfb"
set +e
PATH="$work/bin:$PATH" timeout 30 bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" \
    bash -c 'exit 7' >"$work/out.txt" 2>&1
rc=$?
set -e
[[ $rc == 7 ]] || fail "own_xvfb.bash ended with $rc: $(cat "$work/out.txt")"
[[ $(cat "$work/terms") -ge 2 ]] || fail "the stand-in took $(cat "$work/terms") SIGTERM"
! kill -0 "$(cat "$work/pid")" 2>/dev/null || fail "the stand-in is still running"
echo OK
