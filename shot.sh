#!/bin/sh
/work/wt/flow/build/dev/src/client/korvane-client --feed "$1" --current-version 11.2.6 --output /tmp/flowshot/out 2>/dev/null &
P=$!
sleep 3
import -window root "$2"
kill $P
