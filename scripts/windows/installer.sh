#!/bin/bash
# Builds the Windows installer from a deployed folder with NSIS (packaging/windows/installer.nsi):
# the lists of files to write and to remove come from the folder itself.
#   usage: installer.sh DEPLOYED_DIR VERSION OUT_FILE
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
deployed=$(realpath "$1") version=$2 outfile=$(realpath -m "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

windows() { printf '%s' "${1//\//\\}"; }
# Folders first, each with its files; removals in the reverse order, files then their folder.
(
    cd "$deployed"
    find . -type d | sort | while read -r dir; do
        rel=${dir#./}
        [[ $dir == . ]] && target='$INSTDIR' || target="\$INSTDIR\\$(windows "$rel")"
        printf 'SetOutPath "%s"\n' "$target"
        find "$dir" -maxdepth 1 -type f | sort | while read -r file; do
            printf 'File "%s"\n' "$deployed/${file#./}"
        done
    done >"$work/files.nsh"
    printf 'SetOutPath "$INSTDIR"\n' >>"$work/files.nsh"
    find . -depth | while read -r path; do
        [[ $path == . ]] && continue
        rel=$(windows "${path#./}")
        if [[ -d $path ]]; then
            printf 'RMDir "$INSTDIR\\%s"\n' "$rel"
        else
            printf 'Delete "$INSTDIR\\%s"\n' "$rel"
        fi
    done >"$work/removals.nsh"
)
size_kib=$(du -sk "$deployed" | cut -f1)
makensis -V2 -NOCD -DVERSION="$version" -DOUTFILE="$outfile" -DICON="$here/src/client/Assets/logo.ico" \
    -DFILES="$work/files.nsh" -DREMOVALS="$work/removals.nsh" -DSIZE_KIB="$size_kib" \
    "$here/packaging/windows/installer.nsi"
echo "installer: $outfile $(du -h "$outfile" | cut -f1)"
