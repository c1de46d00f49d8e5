#!/usr/bin/env bash
# Child-process channels: the progress lines a back end writes, and a parent reading a child's
# framed messages (and a child that writes plain text) over its channel.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksmguig_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gluechan.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# 0 0 5 5 100: three messages, each a big-endian length, the line and its NUL.
"$probe" child-progress 0 0 5 5 100 >"$work/progress.bin"
[[ $(stat -c %s "$work/progress.bin") -eq 53 ]] || fail "progress: $(stat -c %s "$work/progress.bin") bytes"
expected=$(printf '\0\0\0\015COMPLETE: 0\n\0\0\0\0\015COMPLETE: 5\n\0\0\0\0\017COMPLETE: 100\n\0' | od -An -tx1)
[[ $(od -An -tx1 <"$work/progress.bin") == "$expected" ]] || fail "progress bytes"
# The same bytes decoded by an independent reader.
/usr/bin/python3 - "$work/progress.bin" <<'PY' || fail "python decode"
import struct, sys
data = open(sys.argv[1], "rb").read()
out, pos = [], 0
while pos < len(data):
    (n,) = struct.unpack(">i", data[pos:pos + 4])
    out.append(data[pos + 4:pos + 4 + n])
    pos += 4 + n
assert out == [b"COMPLETE: 0\n\0", b"COMPLETE: 5\n\0", b"COMPLETE: 100\n\0"], out
PY

# A child framing a 10 % line on its output and a 10-character line on its error stream.
cat >"$work/child.py" <<'PY'
import os, struct
def frame(fd, text):
    b = text.encode() + b"\0"
    os.write(fd, struct.pack(">i", len(b)) + b)
frame(1, "COMPLETE: 10\n")
frame(2, "123456789\n")
PY
"$probe" run-child python3 "$work/child.py" 2>"$work/err.txt" >"$work/run.txt"
expected='kind 1
kind 3 length 14 text COMPLETE: 10\n\0
kind 4 length 11 text 123456789\n\0
kind 5'
diff "$work/run.txt" <(echo "$expected") || fail "framed child"

# A child printing plain text: its first bytes read as a length of a gigabyte end the channel,
# with nothing allocated for them.
printf 'import sys\nsys.stdout.write("COMPLETE: 50")\nsys.stdout.flush()\nimport time\ntime.sleep(30)\n' \
    >"$work/plain.py"
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_allocation_size_mb=64" \
    "$probe" run-child python3 "$work/plain.py" 2>"$work/err.txt" >"$work/run.txt"
diff "$work/run.txt" <(printf 'kind 1\nkind 5\n') || fail "plain child: $(cat "$work/run.txt" "$work/err.txt")"
echo OK
