#!/usr/bin/env bash
# Starts the collector for `make run`: its window when a display is available, else without a
# window on the first network interface that is up and not loopback; the database and the local
# prefix file are in the working directory.
# Capture needs root (or CAP_NET_RAW); sudo is used when run as another user.
set -euo pipefail
program=${1:?usage: run-collector.sh TRAFCAP}
program=$(realpath "$program")

interface=$(ip -o link show up | awk -F': ' '$0 !~ /LOOPBACK/ {sub(/@.*/, "", $2); print $2; exit}')
if [[ -z "$interface" ]]; then
    echo "run-collector: no network interface is up (besides loopback)" >&2
    exit 1
fi

# Without a prefix file every row would count as incoming; start with the interface's networks.
if [[ ! -f kestromip.txt ]]; then
    ip -o -4 addr show dev "$interface" | awk '{split($4, a, "."); print a[1] "." a[2] "." a[3] ".0"}' > kestromip.txt
    echo "run-collector: wrote kestromip.txt with the local networks of $interface: $(tr '\n' ' ' < kestromip.txt)"
fi

arguments=(--db "$PWD/ovethpacket.sqlite" --prefixes "$PWD/kestromip.txt")
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    echo "run-collector: opening the collector window (choose the adapter there; it is remembered)"
else
    arguments+=(--headless --interface "$interface")
fi
if [[ $(id -u) -eq 0 ]]; then
    exec "$program" "${arguments[@]}"
fi
exec sudo --preserve-env=DISPLAY,WAYLAND_DISPLAY,XAUTHORITY,XDG_RUNTIME_DIR \
    "$program" "${arguments[@]}" --settings "${XDG_CONFIG_HOME:-$HOME/.config}"
