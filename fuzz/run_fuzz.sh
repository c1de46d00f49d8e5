#!/usr/bin/env bash
# Runs one fuzz target for a bounded time over its seed corpus; new inputs go to a
# scratch folder so that the committed corpus never changes.
set -euo pipefail
exe=$1 seeds=$2 work=$3 seconds=$4
mkdir -p "$work/corpus" "$work/artifacts"
[ -d "$seeds" ] || mkdir -p "$seeds"
exec "$exe" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds"
