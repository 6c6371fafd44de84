#!/bin/bash
# Runs a Windows program under Wine in the project's own Wine prefix (~/.cache/korvane/wine),
# quietly. The prefix is made on first use, set to print a crashed program's backtrace and end it
# instead of waiting on a crash dialog no one sees.
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-${KORVANE_CACHE:-$HOME/.cache/korvane}/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [[ ! -e $WINEPREFIX/.made || ! -e $WINEPREFIX/.no-crash-dialog ]]; then
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        if [[ ! -e $WINEPREFIX/.made ]]; then
            wineboot -i >/dev/null 2>&1 || true
            wineserver -w || true
            touch "$WINEPREFIX/.made"
        fi
        if [[ ! -e $WINEPREFIX/.no-crash-dialog ]]; then
            wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
            touch "$WINEPREFIX/.no-crash-dialog"
        fi
    ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
