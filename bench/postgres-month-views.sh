#!/usr/bin/env bash
# Every 30-day view of trafview --export on the month database, on SQLite and loaded into a
# PostgreSQL server of its own (through the summaries trafcap makes there), each the median of
# RUNS, with the outputs compared. The server and its copy of the month are removed at the end.
#
#   bench/postgres-month-views.sh BUILD_DIR MONTH.sqlite [RUNS]
set -euo pipefail
build=${1:?usage: postgres-month-views.sh BUILD_DIR MONTH.sqlite [RUNS]}
month=${2:?usage: postgres-month-views.sh BUILD_DIR MONTH.sqlite [RUNS]}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
server_script="$here/../tests/support/postgres-test-server.sh"
work=$(mktemp -d)
server=$("$server_script" create)
trap '"$server_script" remove "$server"; rm -rf "$work"' EXIT
uri="postgresql://traf@/month?host=$server"
columns="u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_reclen, u_recpacket, u_firsttime, u_lasttime, u_inside, u_lmac, u_rhost, u_dir"

psql -q "postgresql://traf@/postgres?host=$server" -c "create database month"
# The tables as the collector makes them (a replay of a capture without packets), then the month.
python3 -c 'import struct,sys; sys.stdout.buffer.write(struct.pack("<IHHiIII", 0xa1b2c3d4, 2, 4, 0, 0, 65535, 1))' >"$work/empty.pcap"
echo 192.168.1.0 >"$work/prefixes.txt"
replay_empty() {
    "$build/collector/trafcap" --read "$work/empty.pcap" --append --db "$uri" --prefixes "$work/prefixes.txt" \
        --settings "$work/settings" >/dev/null
}
replay_empty
# Loaded with the summaries' triggers off, which the next start of a collector finds: it makes the
# summaries again, empty, as for a database written by an older collector, and --build-summaries
# then runs the collector's catch-up over the whole month.
psql -q "$uri" -c "alter table ov_traffic disable trigger user"
start=$(date +%s.%N)
sqlite3 -readonly -separator $'\t' "$month" "select $columns from ov_traffic order by rowid" |
    psql -q "$uri" -c "copy ov_traffic ($columns) from stdin"
echo "month loaded: $(psql -At "$uri" -c 'select count(*) from ov_traffic') rows in $(echo "$(date +%s.%N) - $start" | bc) s"
start=$(date +%s.%N)
replay_empty
echo "summaries made again (empty) by trafcap's start in $(echo "$(date +%s.%N) - $start" | bc) s"
/usr/bin/time -f "%e s wall, %U s user + %S s system CPU of trafcap" -o "$work/build-time" \
    "$build/collector/trafcap" --build-summaries --db "$uri" --settings "$work/settings" 2>"$work/build-errors" ||
    { cat "$work/build-errors" >&2; exit 1; }
echo "--build-summaries: $(cat "$work/build-time") (the server's own CPU is not in it)"
sqlite3 -readonly -separator $'\t' "$month" "select u_lip, u_lmac, u_lhost from ov_localip order by u_lid" |
    psql -q "$uri" -c "copy ov_localip (u_lip, u_lmac, u_lhost) from stdin"
psql -q "$uri" -c "vacuum analyze"

user=$(sqlite3 -readonly "$month" "select u_lip || ',' || u_lmac from ov_localip order by u_lid limit 1")
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Wall and CPU (user + system of the trafview process; PostgreSQL's own work is in the server) of one export.
timed() {
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$build/viewer/trafview" --export "$@" >"$work/out" 2>"$work/err" ||
        { cat "$work/err" >&2; exit 1; }
    awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time"
}
printf "%-16s %-5s %22s %22s  %s\n" view mode "SQLite wall/CPU s" "PostgreSQL wall/CPU s" output
for view in top-users top-services top-dests users services "user-dests --user $user" "user-services --user $user"; do
    for mode in send rec; do
        line=()
        for db in "$month" "$uri"; do
            for ((i = 0; i < runs; i++)); do timed $view --from 2026/11/01 --to 2026/11/30 --mode $mode --db "$db"; done >"$work/times"
            cp "$work/out" "$work/out.$([[ $db == postgresql* ]] && echo pg || echo sqlite)"
            line+=("$(awk '{print $1}' "$work/times" | median)/$(awk '{print $2}' "$work/times" | median)")
        done
        same=$(cmp -s "$work/out.sqlite" "$work/out.pg" && echo same || echo DIFFERENT)
        printf "%-16s %-5s %22s %22s  %s\n" "${view%% *}" $mode "${line[0]}" "${line[1]}" "$same"
    done
done

# The purge of the oldest days holding 330,000 rows (one busy day of the full month) by the
# collector's own call, and a delete of 50,000 rows of another day by another program; each time,
# every day's senders, services and destinations read through the summaries must equal those read
# from ov_traffic.
cutoff=$(psql -At "$uri" -c "select u_date from (select u_date, sum(count(*)) over (order by u_date) as rows from ov_traffic group by u_date) as days where rows >= 330000 order by u_date limit 1")
"$build/bench/store_purge" "$uri" "$cutoff"
start=$(date +%s.%N)
psql -q "$uri" -c "delete from ov_traffic where u_rowid in (select u_rowid from ov_traffic where u_date = '2026/11/15' order by u_rowid limit 50000)"
echo "outside delete of 50,000 rows: $(echo "$(date +%s.%N) - $start" | bc) s (psql, the server's time)"
"$build/bench/store_purge" "$uri" --check
