#!/usr/bin/env bash
# The test suite's run of one fuzz target, the same on every run: each input of its corpus once
# (the regression cases included), then a fixed number of mutations from a fixed seed, starting
# from a scratch copy of the corpus so that the committed corpus never changes.
#   check_fuzz.sh <target executable> <corpus folder> <scratch folder> <runs>
set -euo pipefail
exe=$1 seeds=$2 work=$3 runs=$4
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
[ -d "$seeds" ] || mkdir -p "$seeds"
opts=(-timeout=20 -rss_limit_mb=4096 -artifact_prefix="$work/artifacts/")
# The target's own switches, one a line, in fuzz/<name>.options; they come last, so that a
# target whose every run is slow may set fewer runs.
extra=()
options="$(dirname "$0")/$(basename "$seeds").options"
[ -f "$options" ] && mapfile -t extra < <(grep -v '^#' "$options" | grep .)
mapfile -t inputs < <(find "$seeds" -type f | sort)
if ((${#inputs[@]})); then
    "$exe" "${opts[@]}" $(printf '%s\n' "${extra[@]}" | grep -v '^-runs=') "${inputs[@]}"
    cp "${inputs[@]}" "$work/corpus/"
fi
exec "$exe" "${opts[@]}" -seed=1 -runs="$runs" -print_final_stats=1 "${extra[@]}" "$work/corpus"
