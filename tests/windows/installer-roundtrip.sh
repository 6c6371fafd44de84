#!/bin/bash
# The installer under Wine, silently: it installs per user into %LOCALAPPDATA%\Programs\Korvane
# Client with a Start-menu shortcut and an Uninstall entry (version, publisher, icon); the
# installed program starts, draws its window and exits with 0; the silent uninstaller then leaves
# nothing behind: no file, no folder, no shortcut, no registry key.
#   usage: installer-roundtrip.sh SOURCE_DIR SETUP.exe VERSION
set -euo pipefail
source_dir=$1 setup=$2 version=$3
wine=$source_dir/scripts/windows/wine.sh
export WINEPREFIX=${WINEPREFIX:-${KORVANE_CACHE:-$HOME/.cache/korvane}/wine}
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\KorvaneClient'
"$wine" cmd /c exit 0 # makes the prefix if it is new
profile=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
install_dir="$profile/AppData/Local/Programs/Korvane Client"
shortcut="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Korvane Client.lnk"
fail() { echo "FAIL: $*"; exit 1; }

# What an earlier, interrupted run may have left.
rm -rf "$install_dir" "$shortcut"
"$wine" reg delete "$key" /f >/dev/null 2>&1 || true

"$wine" "$setup" /S
[[ -f $install_dir/korvane-client.exe ]] || fail "no korvane-client.exe in $install_dir"
[[ -f $install_dir/Uninstall.exe ]] || fail "no uninstaller"
[[ -f $shortcut ]] || fail "no Start-menu shortcut"
entry=$("$wine" reg query "$key" | tr -d '\r')
echo "$entry"
for value in "DisplayName.*Korvane Client" "DisplayVersion.*$version" "Publisher.*Korvane" \
             'DisplayIcon.*korvane-client\.exe,0' 'QuietUninstallString.*Uninstall\.exe" /S'; do
    grep -q "$value" <<<"$entry" || fail "the Uninstall entry lacks $value"
done
[[ $(find "$install_dir" -type f | wc -l) -gt 10 ]] || fail "too few files installed"

# The installed program, started from its folder: it draws its first frame and quits with 0.
output=$(cd "$install_dir" && KORVANE_PROBE_FIRST_FRAME=1 timeout 120 "$wine" ./korvane-client.exe | tr -d '\r')
echo "$output"
grep -q '^korvane-probe first-frame' <<<"$output" || fail "the installed program drew no frame"

# NSIS's uninstaller runs from a copy in %TEMP% and returns at once: wait for it to finish.
"$wine" "$install_dir/Uninstall.exe" /S
for _ in $(seq 300); do
    [[ -e $install_dir ]] || break
    sleep 0.2
done
[[ ! -e $install_dir ]] || { find "$install_dir"; fail "the uninstaller left $install_dir"; }
[[ ! -e $shortcut ]] || fail "the uninstaller left the shortcut"
if "$wine" reg query "$key" >/dev/null 2>&1; then
    fail "the uninstaller left $key"
fi
echo "installed, started and uninstalled"
