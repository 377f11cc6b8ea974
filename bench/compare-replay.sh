#!/usr/bin/env bash
# Times two trafcap builds replaying one capture, alternating run by run so that both see the
# same load: compare-replay.sh OLD_TRAFCAP NEW_TRAFCAP CAPTURE [RUNS] [PREFIXES]
# Prints each run and the medians of wall and CPU time (user + system), and NEW's ratio to OLD.
set -euo pipefail
old=${1:?usage: compare-replay.sh OLD_TRAFCAP NEW_TRAFCAP CAPTURE [RUNS] [PREFIXES]}
new=${2:?usage: compare-replay.sh OLD_TRAFCAP NEW_TRAFCAP CAPTURE [RUNS] [PREFIXES]}
capture=${3:?usage: compare-replay.sh OLD_TRAFCAP NEW_TRAFCAP CAPTURE [RUNS] [PREFIXES]}
runs=${4:-7}
prefixes=${5:-10.1.0.0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' "$prefixes" > "$work/kestromip.txt"
mkdir -p "$work/settings"
cat "$capture" > /dev/null   # into the page cache

# One replay into a new database; prints "WALL CPU".
replay() {
    rm -f "$work"/db.sqlite*
    /usr/bin/time -f '%e %U %S' -o "$work/time" "$1" --read "$capture" --db "$work/db.sqlite" \
        --prefixes "$work/kestromip.txt" --settings "$work/settings" > "$work/log" 2>&1
    awk '{printf "%.2f %.2f\n", $1, $2 + $3}' "$work/time"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

: > "$work/old"
: > "$work/new"
for ((i = 1; i <= runs; i++)); do
    read -r oldWall oldCpu < <(replay "$old")
    read -r newWall newCpu < <(replay "$new")
    echo "$oldWall $oldCpu" >> "$work/old"
    echo "$newWall $newCpu" >> "$work/new"
    echo "run $i: old ${oldWall} s (CPU ${oldCpu} s), new ${newWall} s (CPU ${newCpu} s)"
done
oldWall=$(cut -d' ' -f1 "$work/old" | median)
oldCpu=$(cut -d' ' -f2 "$work/old" | median)
newWall=$(cut -d' ' -f1 "$work/new" | median)
newCpu=$(cut -d' ' -f2 "$work/new" | median)
awk -v ow="$oldWall" -v oc="$oldCpu" -v nw="$newWall" -v nc="$newCpu" 'BEGIN {
    printf "medians: old %.2f s (CPU %.2f s), new %.2f s (CPU %.2f s); new/old wall %.3f, CPU %.3f\n", ow, oc, nw, nc, nw / ow, nc / oc
}'
