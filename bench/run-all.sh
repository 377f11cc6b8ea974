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
exit $status
