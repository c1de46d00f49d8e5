#!/usr/bin/env bash
# Builds the display engine's tests with ThreadSanitizer (a tree of its own, build/tsan: the test
# preset uses AddressSanitizer, which cannot be combined with it) and runs every one of them, the
# stress test with more rounds; then the object layer's thread, timer, lock, algorithm-lock and
# renderer tests, the batch engine's spool and parser-thread tests and the Save As Dataset
# worker's start, stop and close-mid-save, the rectifier's worker threads and the replaced files'
# write-back worker. Any report of ThreadSanitizer fails the run, except those
# tests/tsan.supp lists, which lie wholly inside libraries of others.
# With --build it only builds them (./test.sh does so while the other tests run).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
tree=build/tsan
flags="-fsanitize=thread"
if [[ ! -f $tree/build.ninja ]]; then
    cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS_DEBUG="-O0 -g0" -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
        -DKESTRUM_SANITIZE=OFF -DKESTRUM_UNITY=ON -DKESTRUM_TESTS=ON -DKESTRUM_FUZZ=OFF -DKESTRUM_BENCH=OFF >/dev/null
fi
# The tests (with their stand-in link runner), the interpreter the runner starts and the
# installation's data. The build's own tools (the bundle packer) are built with ThreadSanitizer
# too, but they are not what this run checks: Qt's image pool, which the packer runs, is not built
# with it and makes it report at random, so the tools report nothing while they build.
TSAN_OPTIONS="report_bugs=0" cmake --build "$tree" -j "$(nproc)" --target ksmde_test kestrum_ng_test g_kestrum_batch_test \
    g_kestrum_algwin_saveas_worker_test ksm3d_test gsnt kestrum_data ksswarp_test ksswarp ksm_raster_gdal \
    kestrum_platform_test
[[ ${1:-} == --build ]] && exit 0
mkdir -p "$tree/test-home/tmp"
# One test program of the tree (its name, then its arguments; VAR=VALUE words first for more of
# the environment), stopped at the first report.
run() {
    local vars=()
    while [[ $1 == *=* ]]; do
        vars+=("$1")
        shift
    done
    local program=$1
    shift
    env KESTRUM="$PWD/$tree/kestrum" KESTRUM_TEST_BIN="$PWD/$tree/tests" KSMTMP="$PWD/$tree/test-home/tmp" \
        TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions='$PWD/tests/tsan.supp'" "${vars[@]}" \
        "$tree/tests/$program" --gtest_brief=1 "$@"
}
run KESTRUM_TEST_DATA="$PWD/tests/data" QT_QPA_PLATFORM=offscreen KSMDE_STRESS_ROUNDS=10 ksmde_test
run kestrum_ng_test --gtest_repeat=3 \
    --gtest_filter='CKSMThread.*:CKSMMutex.*:CKSMTimer.*:CKSMFileProcessQueue.*:CKSMAlgorithm.ReaderAndEnderNeverOverlap:CKSMRenderer.*'
# The batch job spool and its parser thread.
run g_kestrum_batch_test
# 3-D views processed from the GUI thread while lines arrive, restarted and destroyed while their
# threads run.
run ksm3d_test --gtest_repeat=5 --gtest_filter='Processing.*'
# The Save As Dataset worker against its window: stopped, closed mid-save, two at once.
run g_kestrum_algwin_saveas_worker_test --gtest_repeat=3
# The rectifier's worker threads filling strips for the native, compressed and GeoTIFF outputs.
run ksswarp_test --gtest_filter='KsswarpMapThreads.*'
# Replaced files with their write-back worker (not the test that forks: ThreadSanitizer does not
# follow a child forked from a process with threads).
run kestrum_platform_test --gtest_repeat=3 \
    --gtest_filter='FileReplace.*:-FileReplace.EndingTheProcessRemovesReplacementsUnderWay'
echo "tsan_stress: no reports"
