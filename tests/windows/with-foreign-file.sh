#!/bin/bash
# Runs the command with KORVANE_FOREIGN_DIR naming, in Windows' form, a fresh directory that holds
# "foreign.bin.part" (the bytes "theirs"), a file of another user (nobody), when this runs as root,
# who can give a file away; without it otherwise.
#   usage: with-foreign-file.sh COMMAND...
set -euo pipefail
if [[ $(id -u) -eq 0 ]]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    chmod 755 "$work"
    printf theirs >"$work/foreign.bin.part"
    chown 65534:65534 "$work/foreign.bin.part"
    export KORVANE_FOREIGN_DIR="Z:${work//\//\\}"
fi
"$@"
