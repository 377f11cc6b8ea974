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

# The network of an IPv6 address in CIDR form (2001:db8:10::5/64 -> 2001:db8:10:0:0:0:0:0/64),
# written with all eight groups.
ipv6_network() {
    local address=${1%/*} length=${1#*/} i bits
    local -a groups=() head=() tail=() network=()
    if [[ $address == *::* ]]; then
        [[ -n ${address%%::*} ]] && IFS=: read -ra head <<< "${address%%::*}"
        [[ -n ${address#*::} ]] && IFS=: read -ra tail <<< "${address#*::}"
        groups=("${head[@]}")
        for ((i = ${#head[@]} + ${#tail[@]}; i < 8; i++)); do groups+=(0); done
        groups+=("${tail[@]}")
    else
        IFS=: read -ra groups <<< "$address"
    fi
    for ((i = 0; i < 8; i++)); do
        bits=$((length - i * 16))
        ((bits > 16)) && bits=16
        ((bits < 0)) && bits=0
        network+=("$(printf '%x' $((16#${groups[i]} & (0xFFFF << (16 - bits)) & 0xFFFF)))")
    done
    (IFS=:; echo "${network[*]}/$length")
}

# Without a prefix file every row would count as incoming; start with the interface's networks:
# its IPv4 networks, then its global and unique-local IPv6 prefixes (link-local addresses are
# always local).
if [[ ! -f kestromip.txt ]]; then
    {
        ip -o -4 addr show dev "$interface" | awk '{split($4, a, "."); print a[1] "." a[2] "." a[3] ".0"}'
        for address in $(ip -o -6 addr show dev "$interface" scope global | awk '{print $4}'); do
            ipv6_network "$address"
        done | sort -u
    } > kestromip.txt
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
