#!/usr/bin/env bash
# The part of test-deb.sh that runs in its own mount namespace: ROOT DEB-IN-ROOT ARCHIVES.
set -euo pipefail

root=$1
deb=$2
archives=$3
id=com.korvane.Client

mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --bind "$archives" "$root/var/cache/apt/archives"
mkdir -p /tmp/.X11-unix "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

echo "== apt-get install ./$(basename "$deb") in a fresh Debian 12 root"
in_root apt-get update -q >/dev/null
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$root/tmp/apt.log" ||
    { tail -n 30 "$root/tmp/apt.log" >&2; exit 1; }
grep -E '^(Setting up|Unpacking) korvane-client' "$root/tmp/apt.log" | head -n 1

echo "== korvane-client --version"
in_root korvane-client --version

echo "== the installed desktop entry and metainfo"
desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml"
for size in 16 32 48 64 128 256; do
    test -s "$root/usr/share/icons/hicolor/${size}x$size/apps/$id.png"
done
test -s "$root/usr/share/man/man1/korvane-client.1.gz"
test -s "$root/usr/share/man/man1/korvane-feed.1.gz"

echo "== the publisher's tool: a key, a signed feed and its check"
in_root sh -ec 'cd /tmp && key=$(korvane-feed keygen --key feed.key) && echo update >u.bin &&
    korvane-feed sign --key feed.key --version 1.0 --url u.bin -o feed.json u.bin &&
    korvane-feed verify --public-key "$key" feed.json u.bin'

echo "== the installed program on an X display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$root/tmp/display" 2>"$root/tmp/xvfb.log" &
server=$!
program=
trap '[ -n "$program" ] && kill "$program" 2>/dev/null; kill "$server" 2>/dev/null; wait 2>/dev/null || true' EXIT
for _ in $(seq 200); do
    [ -s "$root/tmp/display" ] && break
    sleep 0.05
done
display=":$(tr -d '[:space:]' <"$root/tmp/display")"
mkdir -p -m 700 "$root/tmp/runtime"
in_root env DISPLAY="$display" XDG_RUNTIME_DIR=/tmp/runtime korvane-client >"$root/tmp/program.log" 2>&1 &
program=$!
window=
for _ in $(seq 300); do
    window=$(xwininfo -display "$display" -root -tree | awk '/"Korvane.Client"/ { print $1; exit }')
    [ -n "$window" ] && break
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "no window named Korvane.Client appeared; the program wrote:" >&2
    cat "$root/tmp/program.log" >&2
    exit 1
fi
xwininfo -display "$display" -id "$window" | grep -E 'Map State|Width|Height'
class=$(xprop -display "$display" -id "$window" WM_CLASS)
echo "$class"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/$id.desktop")
case "$class" in
*"\"$wm_class\"") ;;
*) echo "the window's class is not the desktop entry's StartupWMClass ($wm_class)" >&2; exit 1 ;;
esac

# One simulated download to its end, from the keyboard (Tab to Start, Space), in a session
# without D-Bus as this root has none: the dock's progress and the desktop notification must
# stay silent, as the program must on any run.
echo "== a download run to its end, without a session bus"
DISPLAY="$display" timeout 5 xdotool windowfocus --sync "$window"
DISPLAY="$display" xdotool key --delay 100 Tab Tab space
sleep 7
if [ -n "${KORVANE_DEB_TEST_SCREENSHOT:-}" ]; then
    import -display "$display" -window root "$KORVANE_DEB_TEST_SCREENSHOT"
fi
kill -0 "$program" 2>/dev/null || { echo "the program ended on its own" >&2; cat "$root/tmp/program.log" >&2; exit 1; }
kill "$program"
wait "$program" 2>/dev/null || true
program=
if [ -s "$root/tmp/program.log" ]; then
    echo "the program wrote (it should write nothing):" >&2
    cat "$root/tmp/program.log" >&2
    exit 1
fi

echo "== apt-get purge"
files=$(in_root dpkg-query -L korvane-client | while read -r path; do [ -f "$root$path" ] && echo "$path"; done)
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q korvane-client >/dev/null
for path in $files; do
    if [ -e "$root$path" ]; then
        echo "left behind: $path" >&2
        exit 1
    fi
done
echo "all checks passed"
