#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs the suite's main job on real
# imagery: the Landsat 7 ETM+ subset and the DEM over Olinda that Debian's r-cran-stars carries
# are fetched and converted into the installation's example datasets; then the main program runs
# its example script through `g_kestrum -b`, which saves each example algorithm as a dataset and
# shows the Landsat natural-colour example in a window.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
scripts/get-sample-data build/release/sample-data
export KESTRUM="$PWD/build/release/kestrum"
export KSM_REGISTRY_DIR="$PWD/build/release/registry"
mkdir -p "$KSM_REGISTRY_DIR"
examples="$KESTRUM/examples"
out="${KESTRUM_OUTPUT:-$PWD/build/release/examples-output}"
mkdir -p "$out"
build/release/tools/real_examples build/release/sample-data/stars "$examples"
# The scripted road: g_kestrum -b runs RunExamples.ksb, which saves every example algorithm as a
# dataset in $out and shows the Landsat natural colours in a window. On a display that answers the
# program stays open for the user; without one (or when DISPLAY names a display that does not
# answer) it runs on an X server of its own, started as the tests start theirs, under a window
# manager, and the window's picture is kept.
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$PWD/build/release/run/xdg}"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
prog="$KESTRUM/bin/linux/g_kestrum"
if [[ -n ${DISPLAY:-} ]] && timeout 20 xdpyinfo >/dev/null 2>&1; then
    echo "Running RunExamples.ksb in g_kestrum on $DISPLAY into $out"
    scripts/run_examples.sh "$prog" "$out"
else
    [[ -z ${DISPLAY:-} ]] || echo "The display $DISPLAY does not answer"
    echo "Running RunExamples.ksb in g_kestrum under Xvfb into $out"
    set +e
    bash tests/e2e/own_xvfb.bash -s "-screen 0 1280x1024x24" bash tests/e2e/under_openbox.bash \
        scripts/run_examples.sh "$prog" "$out" "$out/window.png"
    status=$?
    set -e
    if [[ $status != 0 ]]; then
        echo "RunExamples.ksb failed with status $status; its log: $out/RunExamples.log" >&2
        exit "$status"
    fi
    echo "The window's picture is in $out/window.png"
fi
echo "The datasets and the script's log (RunExamples.log) are in $out:"
tr -d '\r' <"$out/RunExamples.log"
