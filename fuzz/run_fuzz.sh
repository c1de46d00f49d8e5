#!/usr/bin/env bash
# Long fuzzing of one target, outside the test suite:
#   fuzz/run_fuzz.sh <name> [seconds] [build folder]
# (the target is build/test/fuzz/<name>_fuzz; build the test preset first). New inputs go to a
# scratch folder; a crash, leak or timeout found is copied into fuzz/corpus/<name>/ as a regression
# case, so that the test suite runs it from then on. Fix the fault, then commit the case.
set -euo pipefail
cd "$(dirname "$0")/.."
name=$1 seconds=${2:-600} build=${3:-build/test}
# Folders by absolute paths: some targets work in a scratch directory of their own.
[[ $build == /* ]] || build=$PWD/$build
exe="$build/fuzz/${name}_fuzz"
[ -x "$exe" ] || { echo "no $exe: build the test preset first" >&2; exit 2; }
seeds="$PWD/fuzz/corpus/$name" work="$build/fuzz/long/$name"
# Artifacts of an earlier run were copied as regression cases then.
rm -rf "$work/artifacts"
mkdir -p "$seeds" "$work/corpus" "$work/artifacts"
extra=()
# A target's -runs (which keeps the test suite's run in time) would end the long run early.
[ -f "fuzz/$name.options" ] && mapfile -t extra < <(grep -v '^#' "fuzz/$name.options" | grep . | grep -v '^-runs=')
# The environment the test suite runs the target in (installation tree, sanitizer switches and
# leak suppressions).
environment=()
[ -f "$build/fuzz/environment" ] && mapfile -t environment < <(grep . "$build/fuzz/environment")
# A registry and temporary area of the run's own: files that a crash leaves stay out of the
# suite's.
mkdir -p "$work/registry" "$work/tmp"
environment+=("KSM_REGISTRY_DIR=$work/registry" "KSMTMP=$work/tmp")
status=0
env "${environment[@]}" "$exe" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "${extra[@]}" "$work/corpus" "$seeds" || status=$?
found=0
for f in "$work"/artifacts/*; do
    [ -f "$f" ] || continue
    cp "$f" "$seeds/regression-$(sha1sum "$f" | cut -c1-16)"
    found=1
done
if ((found)); then
    echo "Regression cases added to $seeds: fix the fault, then commit them." >&2
    exit 1
fi
exit "$status"
