#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests: its own cluster in a temporary folder, reached only
# through a Unix socket in that folder (no TCP port), run as an unprivileged user when started by root.
#
#   postgres-test-server.sh create           makes and starts a server; prints its folder
#   postgres-test-server.sh stop FOLDER      stops it, keeping its data
#   postgres-test-server.sh start FOLDER     starts a stopped one again
#   postgres-test-server.sh remove FOLDER    stops it and removes the folder
#   postgres-test-server.sh run-start FILE   creates one for a whole test run, its folder written to FILE
#   postgres-test-server.sh run-stop FILE    removes the server FILE names, and FILE
#
# The superuser is "traf" (trust over the socket); any other role must give a password, which the
# tests use for a refused login.
set -euo pipefail

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [[ -z "$bin" || ! -x "$bin/initdb" ]]; then
    echo "PostgreSQL's server programs are not installed (Debian package postgresql)" >&2
    # A run on such a machine goes on without a server: the tests skip their PostgreSQL cases
    # and say why; anything else has nothing to work on.
    [[ "${1:-}" == run-start || "${1:-}" == run-stop ]] && { rm -f "${2:-}"; exit 0; }
    exit 1
fi

# PostgreSQL refuses to run as root.
as_owner() {
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

start() {
    local folder=$1
    as_owner "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
        -o "-k $folder -c listen_addresses='' -c fsync=off -c full_page_writes=off -c synchronous_commit=off" \
        start >/dev/null
}

create() {
    folder=$(mktemp -d /tmp/traf-pg-XXXXXX)
    chmod 755 "$folder"
    [[ $(id -u) -eq 0 ]] && chown postgres: "$folder"
    as_owner "$bin/initdb" -D "$folder/data" -U traf -A trust --no-sync -E UTF8 --locale=C.UTF-8 \
        >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }
    printf 'local all traf trust\nlocal all all scram-sha-256\n' >"$folder/data/pg_hba.conf"
    start "$folder" || { cat "$folder/server.log" >&2; exit 1; }
    echo "$folder"
}

remove() {
    [[ "$1" == /tmp/traf-pg-* ]] || { echo "not a test server folder: $1" >&2; exit 1; }
    as_owner "$bin/pg_ctl" -D "$1/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$1"
}

case "${1:-}" in
create)
    create
    ;;
start)
    start "$2"
    ;;
stop)
    as_owner "$bin/pg_ctl" -D "$2/data" -m fast -w stop >/dev/null
    ;;
remove)
    remove "$2"
    ;;
run-start)
    # A server left by a run that was killed goes first.
    [[ -f "$2" ]] && remove "$(cat "$2")"
    create >"$2.new"
    mv "$2.new" "$2"
    ;;
run-stop)
    [[ -f "$2" ]] && remove "$(cat "$2")"
    rm -f "$2"
    ;;
*)
    echo "usage: $0 create | start FOLDER | stop FOLDER | remove FOLDER | run-start FILE | run-stop FILE" >&2
    exit 2
    ;;
esac
