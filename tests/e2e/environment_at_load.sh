#!/usr/bin/env bash
# The core library derives the environment when a program loads it: the installation
# directory comes from KESTRUMDEV (given as the program directory), and a program started by
# such a program (the library loaded a second time) adds nothing twice to PATH.
set -euo pipefail
bin="$KESTRUM_BIN/ksm_envinfo"
work=$(mktemp -d "$KSMTMP/e2e-env-XXXXXX")
trap 'rm -rf "$work"' EXIT
export KSM_REGISTRY_DIR="$work/registry"

fail() { echo "FAIL: $*"; exit 1; }
value() { sed -n "s/^  $1 *//p" <<<"$2"; }

out=$(KESTRUMDEV="$KESTRUM/bin/linux/" PATH=/usr/bin:/bin "$bin")
[[ $(value KESTRUM "$out") == "$KESTRUM" ]] || fail "KESTRUM: $(value KESTRUM "$out")"
[[ $(value KSMBIN "$out") == "$KESTRUM/bin/linux" ]] || fail "KSMBIN"
[[ $(value KSMSCRIPTS "$out") == "$KESTRUM/bin/pcscripts" ]] || fail "KSMSCRIPTS"
[[ $(value GSHOME "$out") == "$KESTRUM/bin/linux/ghostscript" ]] || fail "GSHOME"
[[ $(value KSM_MACHINE_TYPE "$out") == "linux" ]] || fail "machine type"
grep -q 'SITE_NAME *Kestrum example installation' <<<"$out" || fail "site variable: $out"
grep -q "Dataset search path: $KESTRUM/examples" <<<"$out" || fail "default search path: $out"

# A second load in a child process that inherits the derived PATH.
path=$(value PATH "$out")
out2=$(KESTRUMDEV="$KESTRUM/bin/linux" PATH="$path" "$bin")
path2=$(value PATH "$out2")
[[ $path2 == "$path" ]] || fail "PATH changed on the second load: $path2"
n=$(tr ':' '\n' <<<"$path2" | grep -cx "$KESTRUM/bin/linux")
[[ $n == 1 ]] || fail "KSMBIN appears $n times in PATH"

# KSMTMP naming a missing directory falls back to the working directory.
out3=$(cd "$work" && KSMTMP="$work/missing" "$bin")
[[ $(value KSMTMP "$out3") == "$work" ]] || fail "KSMTMP fallback: $(value KSMTMP "$out3")"

# No installation directory at all: the program says so and fails.
if env -u KESTRUM -u KESTRUMDEV "$bin" >/dev/null 2>&1; then fail "ran without an installation"; fi
echo "environment at load: ok"
