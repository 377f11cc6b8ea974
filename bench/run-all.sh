#!/usr/bin/env bash
# Runs every benchmark program of a build folder in turn: run-all.sh BUILD_DIR [FILTER]
set -euo pipefail
build=${1:?usage: run-all.sh BUILD_DIR [FILTER]}
filter=${2:-}
status=0
for program in $(find "$build/bench" -maxdepth 1 -type f -name '*_bench' -perm -u+x | sort); do
    name=$(basename "$program")
    [[ -n "$filter" && "$name" != *"$filter"* ]] && continue
    echo "=== $name"
    "$program" || status=1
done
# Not named *_bench: it runs ten minutes of load in real time, then waits for the summaries.
program="$build/bench/twenty_collectors"
if [[ -x "$program" && ( -z "$filter" || twenty_collectors == *"$filter"* ) ]]; then
    echo "=== twenty_collectors"
    "$program" || status=1
fi
exit $status
