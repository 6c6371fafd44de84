#!/usr/bin/env bash
# Installs the .deb into a fresh minimal Debian 12 root and checks that the program runs there.
#
#   tests/package/test-deb.sh [korvane-client_VERSION_amd64.deb]     (default: the one in build/package/)
#
# Needs root (chroot, mounts), debootstrap, lintian, Xvfb, x11-utils, xdotool, desktop-file-utils and
# appstream, and the network to reach deb.debian.org. It checks, in order: lintian finds no error;
# `apt-get install ./…deb` in the fresh root pulls in everything the program needs (no
# recommended packages); the installed program answers --version and, started as a user would
# start it on an X display (Xvfb), shows its window with the desktop entry's WM class, and runs a
# download to its end without a word though the root has no D-Bus; the installed desktop entry
# and metainfo validate; `apt-get purge` leaves none of its files behind.
#
# The base root (debootstrap --variant=minbase bookworm) and the downloaded packages are cached in
# KORVANE_DEB_TEST_CACHE (default ~/.cache/korvane-client/deb-test): the first run takes about
# five minutes, later ones about one and a half. Every run unpacks a fresh root from the cache.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = --inside ]; then
    shift
    exec "$here/in-root.sh" "$@"
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "test-deb.sh: needs root (chroot and mounts); try: sudo $0 $*" >&2
    exit 77
fi
deb=${1:-$(ls "$here"/../../build/package/korvane-client_*_amd64.deb 2>/dev/null | tail -n 1)}
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
    echo "test-deb.sh: no .deb given and none in build/package/ (run make package)" >&2
    exit 2
fi
deb=$(realpath "$deb")

echo "== lintian"
lintian --fail-on error "$deb"

cache=${KORVANE_DEB_TEST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane-client/deb-test}
mkdir -p "$cache/archives/partial"
base="$cache/bookworm-minbase.tar"
if [ ! -f "$base" ]; then
    echo "== debootstrap (once; cached in $cache)"
    staging=$(mktemp -d)
    debootstrap --variant=minbase bookworm "$staging/root" http://deb.debian.org/debian >"$staging/log" 2>&1 ||
        { tail -n 30 "$staging/log" >&2; exit 1; }
    tar -C "$staging/root" -cf "$base.part" . && mv "$base.part" "$base"
    rm -rf "$staging"
fi

work=$(mktemp -d /tmp/korvane-deb-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/root"
tar -C "$work/root" -xf "$base"
cp "$deb" "$work/root/tmp/"
cp /etc/resolv.conf "$work/root/etc/resolv.conf"

# The mounts live in a private mount namespace and go away with it.
unshare --mount --propagation private "$0" --inside "$work/root" "/tmp/$(basename "$deb")" "$cache/archives"
