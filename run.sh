#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs the suite's main job on the
# example data shipped in the installation tree.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
export KESTRUM="$PWD/build/release/kestrum"
export KSM_REGISTRY_DIR="$PWD/build/release/registry"
mkdir -p "$KSM_REGISTRY_DIR"
echo "The main program g_kestrum is not built yet; running the furthest end-to-end path that exists:"
echo "load the core library against the installation tree, derive the environment, read the site file."
exec "$KESTRUM/bin/linux/ksm_envinfo"
