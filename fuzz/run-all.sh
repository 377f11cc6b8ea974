#!/usr/bin/env bash
# Runs every fuzz target of a build folder for SECONDS each: run-all.sh BUILD_DIR SECONDS
# Each target seeds itself (its -seed_corpus is written by the target on request); the corpus
# grows in BUILD_DIR/corpus/NAME. A crash, leak or sanitizer report fails the run.
set -euo pipefail
build=${1:?usage: run-all.sh BUILD_DIR SECONDS}
seconds=${2:-60}
status=0
for program in $(find "$build/fuzz" -maxdepth 1 -type f -name '*_fuzz' -perm -u+x | sort); do
    name=$(basename "$program")
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    echo "=== $name for ${seconds}s"
    TRAF_FUZZ_WRITE_SEEDS="$corpus" "$program" -runs=0 "$corpus" >/dev/null 2>&1 || true
    if ! "$program" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/" "$corpus" 2>"$build/$name.log"; then
        status=1
        tail -40 "$build/$name.log"
    else
        grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "$build/$name.log" || true
    fi
done
exit $status
