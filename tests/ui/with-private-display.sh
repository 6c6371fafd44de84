#!/usr/bin/env bash
# Runs a command on a private X display (Xvfb) with a private session bus. Xvfb reports the
# display it took once it accepts connections (-displayfd), so there is no race for a display
# number with other X servers on the machine. -noreset: without it the server resets whenever its
# last client leaves, and a client that connects during that reset is turned away.
set -uo pipefail

xvfb=$1
shift
work=$(mktemp -d)
"$xvfb" -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT

for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    if ! kill -0 "$server" 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done
if [ ! -s "$work/display" ]; then
    echo "Xvfb did not report a display in time" >&2
    exit 1
fi
DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export DISPLAY

dbus-run-session -- "$@"
