#!/usr/bin/env bash
# The collector's purge on PostgreSQL, ov_traffic partitioned by month against a plain table of an
# earlier collector, on the month database loaded into a server of its own (with the summaries
# trafcap makes there): the oldest days holding 330,000 rows (inside the first month), and, when
# the database spans more than one month, everything up to the first day of the second month (the
# first month emptied whole). Each figure is the median of RUNS, the layouts taken in turns, each
# run on a fresh copy of the loaded database; the first run of each also compares every day's
# views through the summaries with ov_traffic. The server is removed at the end.
#
#   bench/postgres-purge.sh BUILD_DIR MONTH.sqlite [RUNS]
#   (a month of two calendar months: bench/make-month-db.sh OUT.sqlite 1 2000000 --first-day 2026/10/01 --days 61)
set -euo pipefail
build=${1:?usage: postgres-purge.sh BUILD_DIR MONTH.sqlite [RUNS]}
month=${2:?usage: postgres-purge.sh BUILD_DIR MONTH.sqlite [RUNS]}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
server_script="$here/../tests/support/postgres-test-server.sh"
work=$(mktemp -d)
server=$("$server_script" create)
trap '"$server_script" remove "$server"; rm -rf "$work"' EXIT
admin="postgresql://traf@/postgres?host=$server"
columns="u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_reclen, u_recpacket, u_firsttime, u_lasttime, u_inside, u_lmac, u_rhost, u_dir"
# ov_traffic as a collector before the months made it.
plain_table="create table ov_traffic (u_date varchar(10) collate \"C\", u_localip varchar(45) collate \"C\",
  u_remoteip varchar(45) collate \"C\", u_type varchar(5) collate \"C\", u_service varchar(5) collate \"C\",
  u_sendlen bigint, u_sendpacket bigint, u_reclen bigint, u_recpacket bigint, u_firsttime varchar(12) collate \"C\",
  u_lasttime varchar(12) collate \"C\", u_inside varchar(1) collate \"C\", u_lmac varchar(17) collate \"C\",
  u_rhost varchar(17) collate \"C\", u_dir varchar(5) collate \"C\", u_rowid bigint generated always as identity primary key)"

python3 -c 'import struct,sys; sys.stdout.buffer.write(struct.pack("<IHHiIII", 0xa1b2c3d4, 2, 4, 0, 0, 65535, 1))' >"$work/empty.pcap"
echo 192.168.1.0 >"$work/prefixes.txt"
replay_empty() {
    "$build/collector/trafcap" --read "$work/empty.pcap" --append --db "$1" --prefixes "$work/prefixes.txt" \
        --settings "$work/settings" >/dev/null
}
# The month loaded as in postgres-month-views.sh: triggers off, then the summaries made again and built.
load() {
    local name=$1 uri="postgresql://traf@/$1?host=$server"
    psql -q "$admin" -c "create database $name"
    [[ $name == plain ]] && psql -q "$uri" -c "$plain_table"
    replay_empty "$uri"
    # The months of the data get their partitions first, as the collector that wrote them would
    # have made them (a bulk load into months nobody made would all land in the default partition).
    if [[ $name == months ]]; then
        for m in $(sqlite3 -readonly "$month" "select distinct substr(u_date, 1, 7) from ov_traffic order by 1"); do
            psql -q "$uri" -c "create table if not exists ov_traffic_${m/\//_} partition of ov_traffic for values from
              ('$m/01') to ('$(date -d "${m/\//-}-01 +1 month" +%Y/%m/01)')"
        done
    fi
    psql -q "$uri" -c "alter table ov_traffic disable trigger user"
    sqlite3 -readonly -separator $'\t' "$month" "select $columns from ov_traffic order by rowid" |
        psql -q "$uri" -c "copy ov_traffic ($columns) from stdin"
    replay_empty "$uri"
    "$build/collector/trafcap" --build-summaries --db "$uri" --settings "$work/settings" >/dev/null 2>"$work/build-errors" ||
        { cat "$work/build-errors" >&2; exit 1; }
    psql -q "$uri" -c "vacuum analyze"
    echo "$name: $(psql -At "$uri" -c 'select count(*) from ov_traffic') rows," \
        "$(psql -At "$uri" -c "select count(*) from pg_inherits where inhparent = 'ov_traffic'::regclass") partitions"
}
load plain
load months

uri_of() { echo "postgresql://traf@/$1?host=$server"; }
cutoffs=("$(psql -At "$(uri_of months)" -c "select u_date from (select u_date, sum(count(*)) over (order by u_date) as rows
  from ov_traffic group by u_date) as days where rows >= 330000 order by u_date limit 1")")
second=$(psql -At "$(uri_of months)" -c "select to_char(to_date(min(u_date), 'YYYY/MM/DD') + interval '1 month', 'YYYY/MM/01') from ov_traffic")
[[ $(psql -At "$(uri_of months)" -c "select count(*) from ov_traffic where u_date >= '$second'") != 0 ]] && cutoffs+=("$second")

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for cutoff in "${cutoffs[@]}"; do
    for ((i = 0; i < runs; i++)); do
        # The layouts in turns, the first one alternating from run to run.
        order=(plain months)
        ((i % 2)) && order=(months plain)
        for layout in "${order[@]}"; do
            psql -q "$admin" -c "create database run template $layout"
            check=$([[ $i == 0 ]] && echo "" || echo --no-check)
            "$build/bench/store_purge" "$(uri_of run)" "$cutoff" $check >"$work/out" || { cat "$work/out" >&2; exit 1; }
            # "purge up to C: N rows in W s wall, U s CPU of this process ..."
            awk -v l="$layout" '/^purge/ { print l, $5, $8, $11 } /^views/ { print "views", l, $0 }' "$work/out" >>"$work/times.${cutoff//\//-}"
            psql -q "$admin" -c "drop database run"
        done
    done
    grep '^views' "$work/times.${cutoff//\//-}" | cut -d' ' -f2- | sed "s|^|  $cutoff |"
    for layout in plain months; do
        rows=$(awk -v l=$layout '$1 == l { print $2; exit }' "$work/times.${cutoff//\//-}")
        wall=$(awk -v l=$layout '$1 == l { print $3 }' "$work/times.${cutoff//\//-}" | median)
        cpu=$(awk -v l=$layout '$1 == l { print $4 }' "$work/times.${cutoff//\//-}" | median)
        printf "purge up to %s, %-6s: %8s rows, median of %d: %6s s wall, %5s s CPU of the purging process\n" \
            "$cutoff" "$layout" "$rows" "$runs" "$wall" "$cpu"
    done
done
