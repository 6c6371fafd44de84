#!/usr/bin/env bash
# Measures the client against the floor program and prints one table.
#   tests/bench/run-bench.sh [BUILD_DIR [--download-only | --startup-only]]
#   (default build/release; `make bench` builds it first; KORVANE_BENCH_CPUS=4-7 pins every run to
#   those CPUs)
# Start-up and idle runs happen offscreen and under Xvfb (xcb) with the software renderer, and under
# Xvfb with the renderer each program chooses when none is asked for.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(realpath "${1:-build/release}")"

for tool in xvfb-run xauth /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "run-bench: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

# A private runtime directory keeps Qt from warning about a missing one.
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"

# One X server for all the xcb runs; no window manager, like a bare session.
exec xvfb-run --auto-servernum --server-args="-screen 0 1920x1080x24 -nolisten tcp" \
    /usr/bin/python3 "$here/bench.py" "$build" "${@:2}"
