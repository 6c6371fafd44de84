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
             qt6-shadertools-dev make autoconf automake libtool wine wine64 xvfb xauth nsis; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || missing+=("$p")
    done
    if ((${#missing[@]})); then
        apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
    fi
    local host
    host=$(dpkg-query -W -f='${Version}' qt6-base-dev)
    [[ $host == $QT_VERSION* ]] || { echo "host Qt is $host, not $QT_VERSION" >&2; exit 1; }
}

# Qt Declarative's upstream release, for a machine where Debian's source package cannot be fetched.
QTDECLARATIVE_TARBALL=qtdeclarative-everywhere-src-$QT_VERSION.tar.xz
QTDECLARATIVE_SHA256=4093d18b0663bffa75c88f4884d689b6e52c6ea750b5acf8a0fa66947861315f
QTDECLARATIVE_UPSTREAM=https://download.qt.io/archive/qt/6.4/$QT_VERSION/submodules/$QTDECLARATIVE_TARBALL

# Debian's source packages, unpacked with Debian's patches applied.
fetch_sources() {
    if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/; then
        sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
            >/etc/apt/sources.list.d/debian-src.sources
        apt-get -o DPkg::Lock::Timeout=900 update || log "apt-get update failed"
    fi
    cd "$SRC"
    local pkg
    for pkg in harfbuzz libsodium qt6-base qt6-declarative; do
        compgen -G "$SRC/$pkg*/debian" >/dev/null || apt-get source "$pkg" ||
            log "$pkg: apt-get source failed"
    done
}

# The Qt Declarative source tree, from Debian's package when it was fetched, or else from the
# upstream tarball: $KORVANE_QTDECLARATIVE_TARBALL, then ../shared/sources/ beside the repository.
# The tarball must match the pinned SHA-256 before it is unpacked.
qtdeclarative_source() {
    local d
    for d in "$SRC"/qt6-declarative-*/ "$SRC"/qtdeclarative-everywhere-src-$QT_VERSION/; do
        [[ -f ${d}CMakeLists.txt ]] && { echo "${d%/}"; return; }
    done
    local tarball=""
    for d in "${KORVANE_QTDECLARATIVE_TARBALL:-}" "$HERE/../shared/sources/$QTDECLARATIVE_TARBALL"; do
        [[ -n $d && -f $d ]] && { tarball=$d; break; }
    done
    if [[ -z $tarball ]]; then
        {
            echo "Qt Declarative: Debian's source package (apt-get source qt6-declarative) could not be fetched"
            echo "and there is no $QTDECLARATIVE_TARBALL, looked for in"
            echo "  \$KORVANE_QTDECLARATIVE_TARBALL (${KORVANE_QTDECLARATIVE_TARBALL:-unset})"
            echo "  $HERE/../shared/sources/$QTDECLARATIVE_TARBALL"
            echo "Qt publishes it at $QTDECLARATIVE_UPSTREAM"
            echo "(SHA-256 $QTDECLARATIVE_SHA256)."
        } >&2
        return 1
    fi
    local sum
    sum=$(sha256sum "$tarball" | cut -d' ' -f1)
    if [[ $sum != "$QTDECLARATIVE_SHA256" ]]; then
        echo "Qt Declarative: $tarball has SHA-256 $sum, expected $QTDECLARATIVE_SHA256; not unpacking it" >&2
        return 1
    fi
    log "qtdeclarative: Debian's source package unavailable, using $tarball (SHA-256 checked)" >&2
    tar -xJf "$tarball" -C "$SRC"
    echo "$SRC/qtdeclarative-everywhere-src-$QT_VERSION"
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
        -DFEATURE_sql_sqlite=OFF -DFEATURE_sql_odbc=OFF -DFEATURE_direct2d=OFF \
        -DFEATURE_directwrite3=OFF
    cmake --build "$b" "$JOBS"
    cmake --install "$b"
}

# Leaves out of a Qt Declarative tree what the program never loads and what needs the QML tooling
# libraries (left out below): Qt Quick Dialogs, Layouts and Shapes, the Controls styles and the
# native style, Qt Labs, Qt Quick Test and Qt's own test helpers, and qmllint's plugin. Run on every tree, Debian's or upstream's; idempotent.
trim_qtdeclarative() {
    sed -i -E '/add_subdirectory\((quickdialogs2|quicknativestyle|labs|qmltest|quicktestutils|quickcontrolstestutils|quicklayouts|quickshapes)\)/s/^(\s*)add/\1# trimmed: add/' \
        "$1/src/CMakeLists.txt"
    sed -i -E '/add_subdirectory\(qmllint\)/s/^(\s*)add/\1# trimmed: add/' "$1/src/plugins/CMakeLists.txt"
    # Every Controls style, which Qt 6.4 builds whatever the features say: the program's documents
    # use the Templates only (QtQuick.Controls itself stays, for QQuickStyle).
    sed -i -E '/add_subdirectory\((basic|fusion|imagine|material|universal|windows|macos|ios)\)/s/^(\s*)add/\1# trimmed: add/' \
        "$1/src/quickcontrols2/CMakeLists.txt"
}

# Only what the program and its tests use: QML, models, worker script, Qt Quick, the Templates and
# the Controls library. The QML tooling libraries are left out:
# the build uses Debian's own qmlcachegen and friends.
build_qtdeclarative() {
    local b=$WORK/qtdeclarative
    cmake -S "$QTDECLARATIVE_SRC" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PREFIX/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_qml_debug=OFF -DFEATURE_qml_profiler=OFF -DFEATURE_qml_preview=OFF \
        -DFEATURE_quick_designer=OFF -DFEATURE_quick_particles=OFF \
        -DFEATURE_quickcontrols2_fusion=OFF -DFEATURE_quickcontrols2_imagine=OFF \
        -DFEATURE_quickcontrols2_material=OFF -DFEATURE_quickcontrols2_universal=OFF \
        -DFEATURE_quickcontrols2_windows=OFF -DFEATURE_quickcontrols2_macos=OFF \
        -DFEATURE_quickcontrols2_ios=OFF \
        -DFEATURE_quick_shadereffect=ON -DFEATURE_qml_network=ON \
        -DFEATURE_qml_devtools=OFF -DFEATURE_qml_xmllistmodel=OFF
    cmake --build "$b" "$JOBS"
    cmake --install "$b"
}

# The whole run is one function, read before any of it runs: the script may be edited while it builds.
main() {
    need_host_packages
    (fetch_sources)
    stage harfbuzz build_harfbuzz
    stage libsodium build_libsodium
    stage qtbase build_qtbase
    if [[ ! -e $PREFIX/.stamp-qtdeclarative ]]; then
        if ! QTDECLARATIVE_SRC=$(qtdeclarative_source); then
            du -sh "$PREFIX" | tee "$CACHE/prefix-size.txt"
            log "qtdeclarative: no source; Qt Quick is not built"
            exit 1
        fi
        trim_qtdeclarative "$QTDECLARATIVE_SRC"
    log "qtdeclarative: source $QTDECLARATIVE_SRC"
    fi
    stage qtdeclarative build_qtdeclarative
    du -sh "$PREFIX" | tee "$CACHE/prefix-size.txt"
    log "all done: $PREFIX"
}

main "$@"; exit
