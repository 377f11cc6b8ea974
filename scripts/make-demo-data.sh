#!/usr/bin/env bash
# Makes ./demo.sqlite for `make demo-data`: a generated capture of office traffic on 192.168.1.0 and 2001:db8:1::/64
# over the last hours of today (busy stretches every 20 minutes, ending now), replayed by the
# collector on the capture's own clock, without reverse lookups. An old demo.sqlite is replaced.
set -euo pipefail
build=${1:?usage: make-demo-data.sh BUILD_DIR}
build=$(realpath "$build")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/make_demo_capture" "$work/demo.pcap" "$work/kestromip.txt"
rm -f demo.sqlite demo.sqlite-wal demo.sqlite-shm
mkdir -p "$work/settings"
"$build/collector/trafcap" --read "$work/demo.pcap" --db "$PWD/demo.sqlite" --prefixes "$work/kestromip.txt" \
    --settings "$work/settings"
echo "Wrote $PWD/demo.sqlite (local networks: $(tr '\n' ' ' < "$work/kestromip.txt"))"
