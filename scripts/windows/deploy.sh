#!/bin/bash
# Lays out a folder from which a Windows build runs on a machine without Qt, as windeployqt
# would (Debian has no windeployqt for Windows targets), and no more than it needs: the
# executables, every DLL they import that is not the system's (Qt, HarfBuzz, the MinGW runtime),
# the platform plugin, Qt's TLS plugin when Qt Network is used, the ICO image plugin, the QML
# modules the given QML sources import (qmlimportscanner) and nothing else of Qt's QML tree, and
# any extra file given (a DLL loaded at run time) or Qt plugin named (KIND/NAME.dll, as the test
# suites' offscreen platform); every binary stripped; then a zip of it.
#   usage: deploy.sh [--qml SOURCE_DIR]... [--with FILE]... [--plugin KIND/NAME.dll]... [--no-zip]
#                    OUT_DIR PREFIX EXECUTABLE...
set -euo pipefail

qml_sources=() extras=() plugins=() zip=1
while (($#)); do
    case $1 in
    --qml) qml_sources+=("$2"); shift 2 ;;
    --with) extras+=("$2"); shift 2 ;;
    --plugin) plugins+=("$2"); shift 2 ;;
    --no-zip) zip=0; shift ;;
    *) break ;;
    esac
done
out=$1 prefix=$2
shift 2
triple=x86_64-w64-mingw32
# Where non-system DLLs are found: Qt's prefix, then the MinGW runtime.
search=("$prefix/bin" "$(dirname "$($triple-g++-posix -print-file-name=libstdc++-6.dll)")"
        /usr/$triple/lib)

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
    done < <($triple-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
}

plugin() {
    mkdir -p "$out/$1"
    deploy "$prefix/plugins/$1/$2" "$out/$1"
}

for executable in "$@"; do
    deploy "$executable" "$out"
done
for extra in "${extras[@]}"; do
    deploy "$extra" "$out"
done

plugin platforms qwindows.dll
for named in "${plugins[@]}"; do
    plugin "$(dirname "$named")" "$(basename "$named")"
done
# HTTPS through the system's Schannel, when Qt Network is in use.
if [[ -n ${seen[qt6network.dll]:-} ]]; then
    plugin tls qschannelbackend.dll
fi
# The window icon and the kit's icon engine read ICO images.
if [[ -n ${seen[qt6gui.dll]:-} ]]; then
    plugin imageformats qico.dll
fi

# The QML modules the sources import, found in Qt's tree with the ones they depend on: each
# module's qmldir, plugin and documents, never its sub-modules unless they are imported too.
if [[ -n ${seen[qt6qml.dll]:-} && ${#qml_sources[@]} -gt 0 ]]; then
    scanner=/usr/lib/qt6/libexec/qmlimportscanner
    while read -r path; do
        relative=${path#"$prefix/qml/"}
        [[ $relative == "$path" ]] && continue
        mkdir -p "$out/qml/$relative"
        find "$path" -maxdepth 1 -type f \( -name qmldir -o -name '*.qml' -o -name '*.js' -o -name '*.mjs' \) \
            -exec cp {} "$out/qml/$relative/" \;
        while read -r dll; do
            deploy "$dll" "$out/qml/$relative"
        done < <(find "$path" -maxdepth 1 -name '*.dll')
    done < <(for source in "${qml_sources[@]}"; do
                 "$scanner" -rootPath "$source" -importPath "$prefix/qml"
             done | python3 -c '
import json, sys
text, decoder, at = sys.stdin.read(), json.JSONDecoder(), 0
while text[at:].strip():
    entries, at = decoder.raw_decode(text, len(text) - len(text[at:].lstrip()))
    for entry in entries:
        if entry.get("type") == "module" and entry.get("path"):
            print(entry["path"])' | sort -u)
fi
# Qt finds its plugins and QML modules beside the executable through this file.
printf '[Paths]\nPrefix = .\nPlugins = .\nQmlImports = qml\n' >"$out/qt.conf"

# Release builds of Qt keep symbols a user's machine never needs; GCC's runtime keeps them all.
find "$out" \( -name '*.dll' -o -name '*.exe' \) -exec $triple-strip --strip-unneeded {} +

if ((zip)); then
    (cd "$(dirname "$out")" && rm -f "$(basename "$out").zip" &&
        cmake -E tar cf "$(basename "$out").zip" --format=zip "$(basename "$out")")
    echo "deployed $(find "$out" -type f | wc -l) files, $(du -sh "$out" | cut -f1);" \
        "$(dirname "$out")/$(basename "$out").zip $(du -h "$(dirname "$out")/$(basename "$out").zip" | cut -f1)"
else
    echo "deployed $(find "$out" -type f | wc -l) files, $(du -sh "$out" | cut -f1)"
fi
