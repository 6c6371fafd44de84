#!/bin/bash
# Starts the program's start-up steps from an install directory longer than MAX_PATH (started
# from the shell: CreateProcessW inside Windows cannot start a program there) and checks that the
# executable's directory is found whole. LoadLibraryA is held to MAX_PATH, so each library may
# then get its "Failed to load" line; what must never happen is a library taken from elsewhere.
#   usage: long-install-dir.sh SOURCE_DIR TEST_DIR EXECUTABLE_NAME
set -euo pipefail
source_dir=$1 test_dir=$2 executable=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
directory=$root
while ((${#directory} <= 300)); do
    directory+=/korvane-client-install-folder
done
mkdir -p "$directory"
cp "$test_dir"/*.dll "$test_dir/$executable" "$directory/"
output=$("$source_dir/scripts/windows/wine.sh" "$directory/$executable" | tr -d '\r')
echo "$output"
expected="base Z:${directory//\//\\}\\"
if ! grep -qxF "$expected" <<<"$output"; then
    echo "expected: $expected"
    exit 1
fi
lines=$(grep -v '^base ' <<<"$output" || true)
all=$'Failed to load Qt6OpenGL.dll.\nFailed to load harfbuzz.dll.\nFailed to load Qt6Gui.dll.'
[[ -z $lines || $lines == "$all" ]]
