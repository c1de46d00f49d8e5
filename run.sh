#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs the suite's main job on the
# example data shipped in the installation tree: each example algorithm goes through the
# processing engine into a PPM image or a dataset, and each line printed says where and how long.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
export KESTRUM="$PWD/build/release/kestrum"
export KSM_REGISTRY_DIR="$PWD/build/release/registry"
mkdir -p "$KSM_REGISTRY_DIR"
examples="$KESTRUM/examples"
out="${KESTRUM_OUTPUT:-$PWD/build/release/examples-output}"
mkdir -p "$out"
echo "Running the example algorithms of $examples through the engine into $out:"
"$KESTRUM/bin/linux/ksm_runalg" \
    "$examples/rgb_composite.alg" "$out/rgb_composite.ppm" \
    "$examples/terrain_pseudo.alg" "$out/terrain_pseudo.ppm" \
    "$examples/ndvi.alg" "$out/ndvi.ppm" \
    "$examples/ndvi_dataset.alg" "$out/ndvi.kss" \
    "$examples/terrain_2x.alg" "$out/terrain_2x.kss"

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
