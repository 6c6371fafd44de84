#!/bin/bash
# Cross-builds, once, the Windows libraries the program needs from Debian's own source packages:
# HarfBuzz, libsodium, Qt Base and the Qt Quick modules, with MinGW-w64 and Debian's Qt host tools.
# Everything lives outside the tree under ~/.cache/korvane (override with KORVANE_CACHE); each
# stage leaves a stamp, so a second run returns at once. Stage times go to $CACHE/build-times.txt.
#   usage: scripts/windows/build-qt.sh [-jN]
set -euo pipefail

HERE=$(cd "$(dirname "$0")/../.." && pwd)
CACHE=${KORVANE_CACHE:-$HOME/.cache/korvane}
PREFIX=${KORVANE_WINDOWS_PREFIX:-$CACHE/qt-6.4.2-mingw}
SRC=$CACHE/src
WORK=$CACHE/build
JOBS=${1:--j8}
QT_VERSION=6.4.2
TRIPLE=x86_64-w64-mingw32
export KORVANE_WINDOWS_PREFIX=$PREFIX

mkdir -p "$SRC" "$WORK" "$PREFIX"
# Qt records its toolchain file's path, so it gets a copy that outlives any work tree.
TOOLCHAIN=$CACHE/mingw-w64-x86_64.cmake
cp "$HERE/cmake/mingw-w64-x86_64.cmake" "$TOOLCHAIN"

log() { printf '%s %s\n' "$(date -u +%H:%M:%S)" "$*"; }

# Runs a stage unless its stamp exists, and records its wall time.
stage() {
    local name=$1; shift
    if [[ -e $PREFIX/.stamp-$name ]]; then
        log "$name: done before"
        return
    fi
    log "$name: start"
    local start=$SECONDS
    "$@"
    local took=$((SECONDS - start))
    echo "$name ${took}s" >>"$CACHE/build-times.txt"
    touch "$PREFIX/.stamp-$name"
    log "$name: done in ${took}s"
}

need_host_packages() {
    local missing=()
    for p in dpkg-dev g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 cmake ninja-build \
             qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-declarative-private-dev \
             qt6-shadertools-dev make autoconf automake libtool wine wine64 xvfb xauth; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || missing+=("$p")
    done
    if ((${#missing[@]})); then
        apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
    fi
    local host
    host=$(dpkg-query -W -f='${Version}' qt6-base-dev)
    [[ $host == $QT_VERSION* ]] || { echo "host Qt is $host, not $QT_VERSION" >&2; exit 1; }
}

# Debian's source packages, unpacked with Debian's patches applied.
fetch_sources() {
    if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/; then
        sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
            >/etc/apt/sources.list.d/debian-src.sources
        apt-get -o DPkg::Lock::Timeout=900 update
    fi
    cd "$SRC"
    local pkg
    for pkg in harfbuzz libsodium qt6-base qt6-declarative; do
        compgen -G "$SRC/$pkg*/debian" >/dev/null || apt-get source "$pkg" ||
            log "$pkg: apt-get source failed"
    done
}

build_harfbuzz() {
    local src=("$SRC"/harfbuzz-*/) b=$WORK/harfbuzz
    # "harfbuzz.dll", as the Windows builds of HarfBuzz are named, not MinGW's "libharfbuzz.dll".
    printf 'set(CMAKE_SHARED_LIBRARY_PREFIX "")\n' >"$WORK/no-lib-prefix.cmake"
    cmake -S "${src[0]}" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DCMAKE_PROJECT_INCLUDE="$WORK/no-lib-prefix.cmake" \
        -DHB_BUILD_SUBSET=OFF -DHB_HAVE_FREETYPE=OFF -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF \
        -DHB_HAVE_GOBJECT=OFF -DHB_BUILD_TESTS=OFF
    cmake --build "$b" "$JOBS"
    cmake --install "$b"
}

build_libsodium() {
    local src=("$SRC"/libsodium-*/) b=$WORK/libsodium
    # Debian's source has no generated configure script.
    [[ -x ${src[0]}configure ]] || (cd "${src[0]}" && autoreconf -fi >/dev/null)
    mkdir -p "$b"
    cd "$b"
    "${src[0]}configure" --host=$TRIPLE --prefix="$PREFIX" --enable-shared --disable-static \
        CC=$TRIPLE-gcc-posix >/dev/null
    make "$JOBS" >/dev/null
    make install >/dev/null
}

HOST_CMAKE=/usr/lib/x86_64-linux-gnu/cmake

build_qtbase() {
    local src=("$SRC"/qt6-base-*/) b=$WORK/qtbase
    cmake -S "${src[0]}" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=$HOST_CMAKE \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_tabletevent=OFF \
        -DFEATURE_system_harfbuzz=ON -DINPUT_harfbuzz=system \
        -DFEATURE_widgets=OFF -DFEATURE_printsupport=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF \
        -DFEATURE_openssl=OFF -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
        -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF \
        -DFEATURE_sql_sqlite=OFF -DFEATURE_sql_odbc=OFF -DFEATURE_direct2d=OFF
    cmake --build "$b" "$JOBS"
    cmake --install "$b"
}

# Only what the program and its tests use: QML, models, worker script, Qt Quick, the Templates and
# Controls with the Basic style, Qt Quick Test and Layouts.
build_qtdeclarative() {
    local src=("$SRC"/qt6-declarative-*/) b=$WORK/qtdeclarative
    cmake -S "${src[0]}" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PREFIX/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_qml_debug=OFF -DFEATURE_qml_profiler=OFF -DFEATURE_qml_preview=OFF \
        -DFEATURE_quick_designer=OFF -DFEATURE_quick_particles=OFF \
        -DFEATURE_quickcontrols2_fusion=OFF -DFEATURE_quickcontrols2_imagine=OFF \
        -DFEATURE_quickcontrols2_material=OFF -DFEATURE_quickcontrols2_universal=OFF \
        -DFEATURE_quickcontrols2_windows=OFF -DFEATURE_quickcontrols2_macos=OFF \
        -DFEATURE_quick_shadereffect=ON -DFEATURE_qml_network=ON
    cmake --build "$b" "$JOBS"
    cmake --install "$b"
}

need_host_packages
(fetch_sources)
stage harfbuzz build_harfbuzz
stage qtbase build_qtbase
if ! compgen -G "$SRC/qt6-declarative-*/CMakeLists.txt" >/dev/null; then
    du -sh "$PREFIX" | tee "$CACHE/prefix-size.txt"
    log "qtdeclarative: no source (apt-get source qt6-declarative failed); Qt Quick is not built"
    exit 3
fi
stage qtdeclarative build_qtdeclarative
stage libsodium build_libsodium
du -sh "$PREFIX" | tee "$CACHE/prefix-size.txt"
log "all done: $PREFIX"
