#!/usr/bin/env bash
# Builds, installs, upgrades, removes and purges the Debian packages trafcap and trafview, checking
# at each step what a user and an administrator rely on. Root on Debian 12 only; it changes the
# machine's package set, users and /etc, /var/lib/trafcap, and puts all of it back as it was.
# Without systemd as PID 1 it checks the unit's enablement by its symlink and the unit file
# offline; with systemd it forbids service starts for its run (policy-rc.d), so that nothing
# captures live traffic.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
unit_link=/etc/systemd/system/multi-user.target.wants/trafcap.service
database=/var/lib/trafcap/ovethpacket.sqlite
# What `systemd-analyze security` rates the unit file of packaging/ offline; the installed unit
# must not be rated worse.
security_rating_limit=1.9

fail() { echo "test-deb: FAILED: $*" >&2; exit 1; }
step() { echo "== $*"; }
check() { local what=$1; shift; "$@" || fail "$what"; echo "ok: $what"; }
lacks() { ! grep -q "$@"; }

[[ $(id -u) -eq 0 ]] || fail "run as root (it installs and purges packages)"
grep -q '^VERSION_ID="12"' /etc/os-release || fail "Debian 12 only"

# The run creates and deletes the user, the folders and the packages: refuse a machine that has
# any of them already rather than delete someone's collector.
for thing in /etc/trafcap /var/lib/trafcap; do
    [[ ! -e $thing ]] || fail "$thing exists already: this test would delete it"
done
! getent passwd trafcap >/dev/null || fail "a user trafcap exists already: this test would delete it"
! getent group trafcap >/dev/null || fail "a group trafcap exists already: this test would delete it"
for package in trafcap trafview; do
    ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed' ||
        fail "the package $package is installed: this test would purge it"
done

work=$(mktemp -d)
chmod 0755 "$work"   # the service's user reads the capture file here
policy=/usr/sbin/policy-rc.d
policy_saved=
cleanup() {
    set +e
    dpkg --purge trafcap trafview >/dev/null 2>&1
    # What a failed purge may have left; none of it was there before the run.
    getent passwd trafcap >/dev/null && userdel trafcap
    getent group trafcap >/dev/null && groupdel trafcap
    rm -rf /etc/trafcap /var/lib/trafcap "$unit_link"
    if [[ -n $policy_saved ]]; then mv "$policy_saved" "$policy"; else [[ -d /run/systemd/system ]] && rm -f "$policy"; fi
    rm -rf "$work"
}
trap cleanup EXIT

if [[ -d /run/systemd/system ]]; then
    if [[ -e $policy ]]; then policy_saved=$work/policy-rc.d.saved; cp -p "$policy" "$policy_saved"; fi
    printf '#!/bin/sh\n# test-deb.sh: no service starts during the packages test\nexit 101\n' > "$policy"
    chmod 0755 "$policy"
fi

step "build the packages of a higher version, then of the tree's own version"
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
upgrade_version=$version+upgradetest1
mkdir -p "$work/old" "$work/new"
"$root/scripts/build-deb.sh" "$upgrade_version" >"$work/build-new.log" 2>&1 || { tail -50 "$work/build-new.log"; fail "package build ($upgrade_version)"; }
cp "$root"/build/deb/*.deb "$work/new/"
"$root/scripts/build-deb.sh" >"$work/build-old.log" 2>&1 || { tail -50 "$work/build-old.log"; fail "package build ($version)"; }
cp "$root"/build/deb/*.deb "$work/old/"
grep -E '^(W|E): ' "$work/build-old.log" || true

apt_install() {
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        -o Dpkg::Options::=--force-confold "$@"
}
installed_version() { dpkg-query -W -f='${Version}' "$1"; }
mode_owner() { stat -c '%a %U:%G' "$1"; }
row_count() { sqlite3 -readonly "$database" 'select count(*) from ov_traffic'; }

step "install $version with the untouched prefix file"
apt_install "$work"/old/trafcap_*.deb "$work"/old/trafview_*.deb > "$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
check "the install says what to edit" grep -q 'trafcap: the service trafcap is not enabled: /etc/trafcap/kestromip.txt' "$work/install.log"
check "both packages at $version" test "$(installed_version trafcap) $(installed_version trafview)" = "$version $version"
check "the service is not enabled" test ! -e "$unit_link"
user_entry=$(getent passwd trafcap)
IFS=: read -r _ _ uid gid _ home shell <<<"$user_entry"
check "trafcap is a system user ($uid) in its own group, home /var/lib/trafcap, no login" \
    test "$uid" -lt 1000 -a "$(getent group trafcap | cut -d: -f3)" = "$gid" -a "$home" = /var/lib/trafcap -a "$shell" = /usr/sbin/nologin
check "/var/lib/trafcap is 0750 trafcap:trafcap" test "$(mode_owner /var/lib/trafcap)" = "750 trafcap:trafcap"
check "the prefix file is a conffile" grep -q '/etc/trafcap/kestromip.txt' <(dpkg-query -W -f='${Conffiles}' trafcap)
check "the unit runs the installed program on the packaged prefix file" \
    grep -q '^ExecStart=/usr/bin/trafcap --headless .*--prefixes /etc/trafcap/kestromip.txt' /lib/systemd/system/trafcap.service
check "the unit passes systemd-analyze verify" systemd-analyze verify --man=no /lib/systemd/system/trafcap.service
rating=$(systemd-analyze security --offline=true /lib/systemd/system/trafcap.service 2>/dev/null |
    sed -n 's/.*Overall exposure level for trafcap.service: \([0-9.]*\).*/\1/p')
check "systemd-analyze security rates the unit $rating (at most $security_rating_limit)" \
    awk -v r="$rating" -v limit="$security_rating_limit" 'BEGIN { exit !(r != "" && r <= limit) }'
check "no file capability on /usr/bin/trafcap" test -z "$(getcap /usr/bin/trafcap)"
check "trafcap --version" grep -q '^trafcap ' <(trafcap --version)
check "trafview --help" grep -q 'trafview --export VIEW' <(trafview --help)
check "trafview finds its English texts" lacks 'not installed' <(trafview --lang en --help 2>&1)
check "trafcap has its English texts" test -f /usr/share/trafcap/translations/traf_en.qm
check "both programs have the default port names" test -s /usr/share/trafcap/default-ports.txt -a -s /usr/share/trafview/default-ports.txt
check "man pages, desktop entries and icons" test -s /usr/share/man/man1/trafcap.1.gz -a -s /usr/share/man/man1/trafview.1.gz \
    -a -s /usr/share/applications/trafcap.desktop -a -s /usr/share/applications/trafview.desktop \
    -a -s /usr/share/icons/hicolor/scalable/apps/trafcap.svg -a -s /usr/share/icons/hicolor/scalable/apps/trafview.svg

step "the installed postinst and the collector agree on which prefix files name a network"
# Three UDP datagrams of 2026/12/01 10:00 UTC: out to the internet, in from it, and inside the LAN.
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)); }
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
be16() { printf '\\x%02x\\x%02x' $(($1 >> 8 & 255)) $(($1 & 255)); }
ip4() { local IFS=.; set -- $1; printf '\\x%02x\\x%02x\\x%02x\\x%02x' "$1" "$2" "$3" "$4"; }
frame() {  # seconds source destination port
    local payload=32 ip_length=$((20 + 8 + 32))
    local frame_length=$((14 + ip_length))
    printf "$(le32 "$1")$(le32 0)$(le32 $frame_length)$(le32 $frame_length)"
    printf '\x02\x00\x00\x00\x00\x02\x02\x00\x00\x00\x00\x01\x08\x00'
    printf "\\x45\\x00$(be16 $ip_length)\\x00\\x01\\x00\\x00\\x40\\x11\\x00\\x00$(ip4 "$2")$(ip4 "$3")"
    printf "$(be16 40000)$(be16 "$4")$(be16 $((8 + payload)))\\x00\\x00"
    head -c $payload /dev/zero
}
start=$(date -u -d '2026-12-01 10:00:00' +%s)
{
    printf "\\xd4\\xc3\\xb2\\xa1$(le16 2)$(le16 4)$(le32 0)$(le32 0)$(le32 65535)$(le32 1)"
    frame "$start" 192.168.1.10 93.184.216.34 443
    frame $((start + 1)) 93.184.216.34 192.168.1.10 443
    frame $((start + 2)) 192.168.1.10 192.168.1.20 53
} > "$work/small.pcap"
chmod 0644 "$work/small.pcap"
eval "$(sed -n '/^names_a_network() {/,/^}/p' /var/lib/dpkg/info/trafcap.postinst)"
declare -F names_a_network >/dev/null || fail "names_a_network not found in the installed postinst"
prefix_cases=(   # expected verdict, then the file's bytes (printf %b)
    "yes 192.168.1.0\n"       "yes 192.168.1"            "yes 10.0.0.255\n"
    "yes 192.168.1.0/24\n"    "yes 192.168.1.0\r\n"     "yes #\r172.16.5.0"
    "no #\x20192.168.1.0\n"   "no \x20192.168.1.0\n"     "no 192.168.01.0\n"
    "no 192.168.256.0\n"      "no 192.168\n"            "no "
)
case_number=0
for prefix_case in "${prefix_cases[@]}" "no @packaged"; do
    expected=${prefix_case%% *}
    bytes=${prefix_case#* }
    file=$work/prefixes-$((++case_number)).txt
    if [[ $bytes == @packaged ]]; then cp /etc/trafcap/kestromip.txt "$file"; else printf '%b' "$bytes" > "$file"; fi
    names_a_network "$file" && postinst_verdict=yes || postinst_verdict=no
    trafcap --read "$work/small.pcap" --db "$work/prefixes-$case_number.sqlite" --prefixes "$file" \
        --settings "$work" > "$work/prefixes-$case_number.log" 2>&1 || { cat "$work/prefixes-$case_number.log"; fail "replay with ${bytes@Q}"; }
    grep -q 'lists no network' "$work/prefixes-$case_number.log" && collector_verdict=no || collector_verdict=yes
    [[ $postinst_verdict == "$expected" && $collector_verdict == "$expected" ]] ||
        fail "prefix file ${bytes@Q}: expected $expected, postinst $postinst_verdict, collector $collector_verdict"
done
echo "ok: ${case_number} prefix files judged alike by the postinst and the collector"

step "name the local network and replay a capture into the service's database as its user"
echo 192.168.1.0 >> /etc/trafcap/kestromip.txt
runuser -u trafcap -- sh -c "umask 0007 && cd /var/lib/trafcap && trafcap --read '$work/small.pcap' --db $database \
    --prefixes /etc/trafcap/kestromip.txt --settings /var/lib/trafcap" > "$work/replay.log" 2>&1 || { cat "$work/replay.log"; fail "replay"; }
check "the replay read 3 packets" grep -q 'Read 3 packets' "$work/replay.log"
check "three rows, one per direction" test "$(sqlite3 -readonly "$database" "select group_concat(u_dir, ',') from (select u_dir from ov_traffic order by u_dir)")" = "in,inout,out"
check "the database is 0640 trafcap:trafcap" test "$(mode_owner "$database")" = "640 trafcap:trafcap"
settings=/var/lib/trafcap/Software/Orvane/kestrompro/1.0.ini
runuser -u trafcap -- sh -c "umask 0007 && mkdir -p ${settings%/*} && echo logday=90 > $settings"

step "upgrade to $upgrade_version"
apt_install "$work"/new/trafcap_*.deb "$work"/new/trafview_*.deb > "$work/upgrade.log" 2>&1 || { cat "$work/upgrade.log"; fail "upgrade"; }
check "both packages at $upgrade_version" test "$(installed_version trafcap) $(installed_version trafview)" = "$upgrade_version $upgrade_version"
check "the rows are still there" test "$(row_count)" = 3
check "the edited prefix file is kept" grep -qx 192.168.1.0 /etc/trafcap/kestromip.txt
check "the settings are kept" grep -qx logday=90 "$settings"
check "/var/lib/trafcap is still 0750 trafcap:trafcap" test "$(mode_owner /var/lib/trafcap)" = "750 trafcap:trafcap"
check "the upgrade leaves the service as it was (not enabled)" test ! -e "$unit_link"

step "remove"
apt-get remove -y -q trafcap trafview > "$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "remove"; }
check "the programs are gone" test ! -e /usr/bin/trafcap -a ! -e /usr/bin/trafview
check "the data is kept" test "$(row_count)" = 3
check "the user and the configuration are kept" test -n "$(getent passwd trafcap)" -a -f /etc/trafcap/kestromip.txt

step "purge"
dpkg --purge trafcap trafview > "$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "purge"; }
check "the user and the group are gone" test -z "$(getent passwd trafcap)" -a -z "$(getent group trafcap)"
check "/etc/trafcap and /var/lib/trafcap are gone" test ! -e /etc/trafcap -a ! -e /var/lib/trafcap

step "install with a prefix file that names a network, then purge"
mkdir -p /etc/trafcap
printf '192.168.1.0\r\n' > /etc/trafcap/kestromip.txt
apt_install "$work"/old/trafcap_*.deb > "$work/install2.log" 2>&1 || { cat "$work/install2.log"; fail "install with a network"; }
check "no message about the prefix file" lacks 'is not enabled' "$work/install2.log"
check "the service is enabled" test -L "$unit_link"
dpkg --purge trafcap > "$work/purge2.log" 2>&1 || { cat "$work/purge2.log"; fail "purge"; }
check "the purge leaves no unit link, user, configuration or state" \
    test ! -e "$unit_link" -a -z "$(getent passwd trafcap)" -a ! -e /etc/trafcap -a ! -e /var/lib/trafcap

echo "test-deb: all checks passed"
