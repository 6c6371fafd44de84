#!/bin/bash
# Runs a Windows Qt test under Wine and prints its log. A Windows process without a console
# (as under Wine with a pipe for output) gets QtTest's log in the debugger's output, not on
# standard output, so the log goes through a file.
# A test that ran always leaves a log. When Wine ends without one (seldom: two tests starting
# while the prefix's wineserver shuts down), the test never started, and it is started once more.
#   usage: run-qtest.sh TEST.exe [QtTest arguments]
set -uo pipefail
test=$1
shift
log=$(mktemp --suffix=.txt)
for attempt in 1 2; do
    "$(dirname "$0")/wine.sh" "$test" -o "Z:${log//\//\\},txt" "$@"
    status=$?
    if [[ -s $log || $attempt == 2 ]]; then
        break
    fi
    echo "run-qtest.sh: Wine ended with $status before $test wrote its log; starting it once more" >&2
    sleep 1
done
cat "$log"
rm -f "$log"
exit $status
