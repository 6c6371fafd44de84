#!/bin/bash
# Lays out a folder from which a Windows build runs on a machine without Qt, as windeployqt
# would (Debian has no windeployqt for Windows targets): the executables, every DLL they import
# that is not the system's (Qt, HarfBuzz, the MinGW runtime), the platform plugin, Qt's TLS
# plugin and the QML modules the program imports; then a zip of it.
#   usage: scripts/windows/deploy.sh OUT_DIR PREFIX EXECUTABLE...
set -euo pipefail

out=$1 prefix=$2
shift 2
objdump=x86_64-w64-mingw32-objdump
# Where non-system DLLs are found: Qt's prefix, then the MinGW runtime.
search=("$prefix/bin" "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
        /usr/x86_64-w64-mingw32/lib)

rm -rf "$out"
mkdir -p "$out"

declare -A seen=()
# Copies `file` to `destination`, then the DLLs it imports.
deploy() {
    cp "$1" "$2/"
    deploy_imports "$1"
}

# Copies into the folder, recursively, every DLL that `file` imports and we ship.
deploy_imports() {
    local file=$1 name
    while read -r name; do
        [[ -n ${seen[${name,,}]:-} ]] && continue
        seen[${name,,}]=1
        local dir found=
        for dir in "${search[@]}"; do
            if [[ -f $dir/$name ]]; then
                found=$(realpath "$dir/$name")
                break
            fi
        done
        # Not ours to ship: a DLL of Windows itself.
        [[ -z $found ]] && continue
        deploy "$found" "$out"
    done < <("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')
}

for executable in "$@"; do
    deploy "$executable" "$out"
done

mkdir -p "$out/platforms"
deploy "$prefix/plugins/platforms/qwindows.dll" "$out/platforms"
# HTTPS through the system's Schannel, when Qt Network is in use.
if [[ -n ${seen[qt6network.dll]:-} && -f $prefix/plugins/tls/qschannelbackend.dll ]]; then
    mkdir -p "$out/tls"
    deploy "$prefix/plugins/tls/qschannelbackend.dll" "$out/tls"
fi
# The QML modules the program imports, and the ones they import, each with its plugin's DLLs.
if [[ -n ${seen[qt6qml.dll]:-} ]]; then
    for module in QtQml QtQuick; do
        [[ -d $prefix/qml/$module ]] || continue
        mkdir -p "$out/qml"
        cp -r "$prefix/qml/$module" "$out/qml/"
    done
    while read -r plugin; do
        deploy_imports "$plugin"
    done < <(find "$out/qml" -name '*.dll')
fi
# Qt finds its plugins and QML modules beside the executable through this file.
printf '[Paths]\nPrefix = .\nPlugins = .\nQmlImports = qml\n' >"$out/qt.conf"

(cd "$(dirname "$out")" && rm -f "$(basename "$out").zip" &&
    cmake -E tar cf "$(basename "$out").zip" --format=zip "$(basename "$out")")
echo "deployed $(find "$out" -type f | wc -l) files, $(du -sh "$out" | cut -f1), $(dirname "$out")/$(basename "$out").zip"
