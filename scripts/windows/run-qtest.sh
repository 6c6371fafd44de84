#!/bin/bash
# Runs a Windows Qt test under Wine and prints its log. A Windows process without a console
# (as under Wine with a pipe for output) gets QtTest's log in the debugger's output, not on
# standard output, so the log goes through a file.
#   usage: run-qtest.sh TEST.exe [QtTest arguments]
set -uo pipefail
test=$1
shift
log=$(mktemp --suffix=.txt)
"$(dirname "$0")/wine.sh" "$test" -o "Z:${log//\//\\},txt" "$@"
status=$?
cat "$log"
rm -f "$log"
exit $status
