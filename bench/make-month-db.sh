#!/usr/bin/env bash
# Writes the month database of the viewer benchmarks: make-month-db.sh OUT.sqlite [SEED] [ROWS]
# Builds make_month_db (optimised, in $TRAF_BUILD_DIR, default build/release) when needed, then
# runs it. A file already made with the same seed and rows is kept as it is (the options are
# recorded in its bench_generation table); delete it or pass --force after ROWS to make it again.
# The month is fixed: 30 days from 2026/11/01 (make_month_db --first-day/--days to change).
set -euo pipefail
out=${1:?usage: make-month-db.sh OUT.sqlite [SEED] [ROWS] [make_month_db options...]}
seed=${2:-1}
rows=${3:-10000000}
shift $(( $# < 3 ? $# : 3 ))
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TRAF_BUILD_DIR:-$root/build/release}
if [[ ! -f "$build/CMakeCache.txt" ]] || ! grep -q '^TRAF_BENCH:BOOL=ON' "$build/CMakeCache.txt"; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRAF_TESTS=OFF -DTRAF_BENCH=ON >/dev/null
fi
cmake --build "$build" --target make_month_db -j "$(nproc)" >/dev/null
exec "$build/bench/make_month_db" "$out" --seed "$seed" --rows "$rows" "$@"
