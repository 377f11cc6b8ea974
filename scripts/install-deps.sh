#!/usr/bin/env bash
# Installs the Debian 12 packages the whole project needs; quiet and quick when all are present.
set -euo pipefail

packages=(
    build-essential cmake pkg-config make
    qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev qt6-translations-l10n qt6-tools-dev qt6-l10n-tools
    libpcap-dev libsqlite3-dev sqlite3 libxlsxwriter-dev
    postgresql libpq-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    fonts-arphic-uming fonts-arphic-ukai fonts-noto-cjk
    iproute2 iputils-ping tcpdump procps tzdata
    xvfb xauth
    poppler-utils unzip
    debhelper dpkg-dev fakeroot lintian ccache libcap2-bin
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
else
    sudo_cmd=()
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
