#!/usr/bin/env bash
# Installs the Debian 12 packages Korvane Client needs, by what is to be done:
#   scripts/install-deps.sh [GROUP...]    (no group: run)
#     run      building and running the program (`make run`)
#     test     the tests as well (`make test`, `make asan-test`)
#     bench    the benchmarks (`make bench`)
#     fuzz     the fuzz targets (`make fuzz`)
#     package  the .deb and its checks (`make package`, tests/package/test-deb.sh)
# Every group includes run. Only what is missing is installed; nothing is asked on the terminal.
set -euo pipefail

run=(
    # tool chain
    g++ cmake ninja-build make pkg-config
    # Qt 6.4: core, GUI, D-Bus, network, QML, Quick, Controls, and the platform plugins
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
    qml6-module-qtqml-workerscript qml6-module-qtquick qml6-module-qtquick-controls
    qml6-module-qtquick-templates qml6-module-qtquick-window
    qt6-qpa-plugins libgl-dev
    # a system font for anything drawn before the embedded fonts are registered
    fonts-dejavu-core
    # real downloads: Ed25519 signatures and a fast SHA-256 (the libraries are loaded only in the
    # download mode)
    libsodium-dev libssl-dev
)
test=(
    qml6-module-qttest
    # the locale sources the hostile start-up test compiles its locales from (localedef)
    locales
    # a headless display for the window checks
    xvfb xauth x11-utils
    # a reparenting window manager and a pointer driver for the window checks
    openbox xdotool
    # screen-reader check: an AT-SPI client, the accessibility bus and a private session bus
    python3-pyatspi at-spi2-core dbus-daemon
    # download tests: a real HTTP server, run unprivileged, and a test certificate authority
    nginx-light openssl
    # the desktop entry's and the metainfo's validators
    desktop-file-utils appstream
)
bench=(
    libbenchmark-dev
    # start-up and idle runs on a headless display
    xvfb xauth
    # the real download's run: a local nginx, and curl as the reference for its throughput
    nginx-light curl
    # instructions to the first frame, which the machine's load hardly moves (callgrind)
    valgrind
)
fuzz=(
    # clang and its libFuzzer and sanitizer runtimes
    clang-14 libclang-rt-14-dev
)
package=(
    # the .deb, its validators and lintian, and a fresh Debian root for tests/package/test-deb.sh,
    # which also starts the installed program on a headless display and clicks through it
    dpkg-dev desktop-file-utils appstream lintian debootstrap xvfb x11-utils xdotool
)

packages=("${run[@]}")
for group in "$@"; do
    case "$group" in
    run) ;;
    test) packages+=("${test[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    package) packages+=("${package[@]}") ;;
    *)
        echo "install-deps.sh: unknown group '$group' (run, test, bench, fuzz, package)" >&2
        exit 2
        ;;
    esac
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)

# One dpkg-query for the whole list: it is asked on every `make run` and `make test`. It fails
# when it knows some package not at all (a fresh machine), and grep when none is installed: the
# list of those that are is still right.
installed=" $( (dpkg-query -W -f='${db:Status-Abbrev}${Package} ' "${packages[@]}" 2>/dev/null || true) |
    (grep -o 'ii *[^ ]*' || true) | sed 's/^ii *//' | tr '\n' ' ') "
missing=()
for package in "${packages[@]}"; do
    if [[ "$installed" != *" $package "* ]]; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
# The tests and the benchmark run nginx as their own user; the package's system service, which a
# systemd host starts on installation, is not wanted.
if [[ " ${missing[*]} " == *" nginx-light "* ]] && [ -d /run/systemd/system ]; then
    "${sudo[@]}" systemctl disable --now nginx.service || true
fi
