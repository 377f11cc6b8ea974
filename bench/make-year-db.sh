#!/usr/bin/env bash
# Writes the year database of the scale benchmarks: make-year-db.sh OUT.sqlite [SEED] [ROWS]
# The month's office traffic over 365 days from 2026/01/01 (default 120,000,000 rows, about
# 17 GB). A file already made with the same options is kept as it is; see make-month-db.sh.
set -euo pipefail
out=${1:?usage: make-year-db.sh OUT.sqlite [SEED] [ROWS]}
seed=${2:-1}
rows=${3:-120000000}
exec "$(dirname "${BASH_SOURCE[0]}")/make-month-db.sh" "$out" "$seed" "$rows" --first-day 2026/01/01 --days 365
