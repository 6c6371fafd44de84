#!/bin/bash
# Runs a Windows program under Wine in the project's own Wine prefix (~/.cache/korvane/wine),
# quietly. The prefix is made on first use.
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-${KORVANE_CACHE:-$HOME/.cache/korvane}/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [[ ! -e $WINEPREFIX/.made ]]; then
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        if [[ ! -e $WINEPREFIX/.made ]]; then
            wineboot -i >/dev/null 2>&1 || true
            wineserver -w || true
            touch "$WINEPREFIX/.made"
        fi
    ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
