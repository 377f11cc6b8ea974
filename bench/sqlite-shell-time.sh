#!/usr/bin/env bash
# Times the sqlite3 shell on one statement: sqlite-shell-time.sh DB "SQL" [RUNS]
# Runs `sqlite3 -readonly -batch DB SQL` RUNS times (default 5), output thrown away, and prints
# the median wall time and the median CPU time (user + system) of the shell process, e.g.
#   bench/sqlite-shell-time.sh /var/tmp/month.sqlite "select count(*) from ov_traffic" 7
#   sqlite3: median of 7 runs: wall 0.412 s, CPU 0.398 s
# Benchmark programs in C++ use bench/sqlite_shell_time.h instead, which alternates the shell
# with their own code on the same statement.
set -euo pipefail
db=${1:?usage: sqlite-shell-time.sh DB SQL [RUNS]}
sql=${2:?usage: sqlite-shell-time.sh DB SQL [RUNS]}
runs=${3:-5}
[[ -f "$db" ]] || { echo "sqlite-shell-time.sh: no database file $db" >&2; exit 1; }
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "sqlite-shell-time.sh: RUNS must be a positive whole number" >&2; exit 2; }
command -v sqlite3 >/dev/null || { echo "sqlite-shell-time.sh: sqlite3 is not installed (scripts/install-deps.sh)" >&2; exit 1; }

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

walls=()
cpus=()
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
TIMEFORMAT='%R %U %S'
for ((run = 0; run < runs; ++run)); do
    # bash's time keyword reports the child's own user and system time.
    if ! times=$( { time sqlite3 -readonly -batch "$db" "$sql" >/dev/null 2>"$errors"; } 2>&1 ) || [[ -s "$errors" ]]; then
        echo "sqlite-shell-time.sh: sqlite3 failed: $(cat "$errors")" >&2
        exit 1
    fi
    read -r wall user system <<<"$times"
    walls+=("$wall")
    cpus+=("$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.3f", u + s }')")
done
printf 'sqlite3: median of %d runs: wall %.3f s, CPU %.3f s\n' "$runs" \
    "$(printf '%s\n' "${walls[@]}" | median)" "$(printf '%s\n' "${cpus[@]}" | median)"
