#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds the test preset (sanitizers on) and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
scripts/get-sample-data build/test/sample-data
scripts/check-format
jobs=$(nproc)
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
export KESTRUM="$PWD/build/test/kestrum"
# The display engine's threads under ThreadSanitizer, in a tree of their own: its build takes, at
# the lowest priority, the processor time that the tests leave while they wait on processes,
# timeouts and the display; its tests start, at the tests' own priority, as soon as it is built,
# beside the last of the other tests.
# (A process group of its own, so that a failed run ends the whole build; the same session, so
# that the priority counts against the tests.)
set -m
(nice -n 19 scripts/tsan_stress.sh --build && scripts/tsan_stress.sh) >build/tsan.log 2>&1 &
tsan=$!
set +m
# (Its group is ended only while its first process still runs: once that has ended and been
# reaped, the number may name another user's group.)
source scripts/own_process.bash
own_process "$tsan"
trap 'own_running "$tsan" && kill -- -"$tsan" 2>/dev/null || true' EXIT
# Two tests more than processors: most end-to-end tests spend much of their time waiting on the
# programs they drive, timers and the display, so as many as processors would leave them idle.
ctest --preset test -j "$((jobs + 2))" "$@"
wait $tsan || { cat build/tsan.log; exit 1; }
trap - EXIT
tail -n 1 build/tsan.log
