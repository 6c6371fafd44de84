#!/bin/bash
# Runs one of our build-time programs, cross-built for Windows, under Wine: the Windows Qt's DLLs
# and the MinGW runtime are found through WINEPATH, as the program's own folder has them when
# deployed. (Tests never run this way: WINEPATH would hide a DLL the deployment lacks.)
#   usage: wine-tool.sh PROGRAM.exe [arguments]
set -euo pipefail
prefix=${KORVANE_WINDOWS_PREFIX:-${KORVANE_CACHE:-$HOME/.cache/korvane}/qt-6.4.2-mingw}
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
export WINEPATH="$(windows_path "$prefix/bin");$(windows_path "$runtime");$(windows_path /usr/x86_64-w64-mingw32/lib)"
exec "$(dirname "$0")/wine.sh" "$@"
