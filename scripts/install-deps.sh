#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Korvane Client need.
# Only what is missing is installed; nothing is asked on the terminal.
set -euo pipefail

packages=(
    # tool chain
    g++ cmake ninja-build make pkg-config
    # Qt 6.4: core, GUI, QML, Quick, Controls, Test
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
    qml6-module-qtqml-workerscript qml6-module-qtquick qml6-module-qtquick-controls
    qml6-module-qtquick-templates qml6-module-qtquick-window
    qml6-module-qttest qt6-qpa-plugins libgl-dev
    # a system font for anything drawn before the embedded fonts are registered
    fonts-dejavu-core
    # the locale sources the hostile start-up test compiles its locales from (localedef)
    locales
    # headless display for looking at the window and for benchmarks
    xvfb xauth x11-utils
    # a reparenting window manager and a pointer driver for the window checks
    openbox xdotool
    # screen-reader check: an AT-SPI client, the accessibility bus and a private session bus
    python3-pyatspi at-spi2-core dbus-daemon
    # real downloads: Ed25519 signatures and a fast SHA-256 (the libraries are loaded only in the
    # download mode)
    libsodium-dev libssl-dev
    # download tests: a real HTTP server, run unprivileged, and a test certificate authority
    nginx-light openssl
    # fuzzing (make fuzz): clang and its libFuzzer and sanitizer runtimes
    clang-14 libclang-rt-14-dev
    # benchmarks (curl: the reference for the download's throughput)
    libbenchmark-dev curl
    # the .deb (make package) and its checks: desktop entry and metainfo validators, lintian, and
    # a fresh Debian root for tests/package/test-deb.sh
    dpkg-dev desktop-file-utils appstream lintian debootstrap
)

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
