#!/bin/bash
# Deploys a program as `make windows` deploys the client, starts it from that folder under Wine,
# and fails on any "Failed to load" line: a normal start of our deployment preloads only DLLs the
# deployment ships.
#   usage: deployed-start.sh SOURCE_DIR QT_PREFIX EXECUTABLE OUT_DIR
set -euo pipefail
source_dir=$1 prefix=$2 executable=$3 out=$4
"$source_dir/scripts/windows/deploy.sh" --no-zip "$out" "$prefix" "$executable" >/dev/null
for name in Qt6OpenGL.dll harfbuzz.dll Qt6Gui.dll; do
    [[ -f $out/$name ]] || { echo "the deployment lacks $name"; exit 1; }
done
output=$(cd "$out" && "$source_dir/scripts/windows/wine.sh" "./$(basename "$executable")" | tr -d '\r')
echo "$output"
grep -q '^base ' <<<"$output" || { echo "the start-up steps did not run"; exit 1; }
if grep -q 'Failed to load' <<<"$output"; then
    exit 1
fi
