#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs the suite's main job on real
# imagery: the Landsat 7 ETM+ subset and the DEM over Olinda that Debian's r-cran-stars carries
# are fetched, converted into the installation's example datasets, and each example algorithm
# goes through the processing engine into a PPM image; each line printed says where and how long.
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
echo "Running the example algorithms of $examples through the engine into $out:"
"$KESTRUM/bin/linux/ksm_runalg" \
    "$examples/olinda_natural.alg" "$out/olinda_natural.ppm" \
    "$examples/olinda_false.alg" "$out/olinda_false.ppm" \
    "$examples/olinda_ndvi.alg" "$out/olinda_ndvi.ppm" \
    "$examples/olinda_relief.alg" "$out/olinda_relief.ppm"

# The interactive program: with a display it opens the example RGB algorithm for the user;
# without one it runs under Xvfb, opens the same algorithm through File > Open and keeps a picture
# of the window.
run="$PWD/build/release/run"
mkdir -p "$run"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$run/xdg}"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
if [[ -n ${DISPLAY:-} ]]; then
    echo "Starting g_kestrum with $examples/rgb_composite.alg"
    scripts/g_kestrum_session.sh "$KESTRUM/bin/linux/g_kestrum" "$examples/rgb_composite.alg"
else
    echo "Running g_kestrum under Xvfb with $examples/rgb_composite.alg"
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
        'openbox >/dev/null 2>&1 & wm=$!; sleep 1; "$@"; status=$?; kill $wm; exit $status' \
        session scripts/g_kestrum_session.sh "$KESTRUM/bin/linux/g_kestrum" \
        "$examples/rgb_composite.alg" "$run/window.png"
    echo "The window's picture is in $run/window.png"
fi
