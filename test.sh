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
ctest --preset test -j "$jobs" "$@"
# The display engine's threads under ThreadSanitizer, in a tree of their own.
scripts/tsan_stress.sh
