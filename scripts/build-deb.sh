#!/usr/bin/env bash
# Builds the Debian packages trafcap and trafview into build/deb/ and checks them with lintian.
#   scripts/build-deb.sh [VERSION]
# The build runs on a copy of the tree in build/deb/source, so that dpkg-buildpackage, which
# writes its packages beside the folder it builds, writes nothing outside build/. VERSION, when
# given, becomes the packages' version through a changelog entry added to the copy.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/deb
work=$out/source
version=${1:-}

rm -rf "$out"
mkdir -p "$work"
tar -C "$root" --exclude=./build --exclude=./.git --exclude='./obj-*' -cf - . | tar -C "$work" -xf -

if [[ -n "$version" ]]; then
    changelog=$work/debian/changelog
    {
        echo "traffic-accounting ($version) unstable; urgency=medium"
        echo
        echo "  * Rebuilt as version $version."
        echo
        echo " -- $(sed -n 's/^Maintainer: //p' "$work/debian/control")  $(date -R)"
        echo
        cat "$changelog"
    } > "$changelog.new"
    mv "$changelog.new" "$changelog"
fi

# debhelper gives the build a home of its own: name the compiler cache's folder outright, and
# make its paths relative to the copy so that every rebuild here finds the same entries.
if command -v ccache >/dev/null; then
    CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
    export CCACHE_DIR CCACHE_BASEDIR=$work
fi

cd "$work"
dpkg-buildpackage --build=binary --no-sign -j"${JOBS:-$(nproc)}"

changes=$(ls "$out"/traffic-accounting_*.changes)
lintian --fail-on error --display-info "$changes"
ls "$out"/*.deb
