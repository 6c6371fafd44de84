#!/bin/sh
# The pipeline states a program's window makes Mesa's llvmpipe compile on OpenGL, to its first
# frame, under Xvfb: each LLVM module with the draw call it was compiled for, then the count.
#
#   tests/bench/gl-states.sh build/release/src/client/korvane-client
#   tests/bench/gl-states.sh build/release/tests/bench/floor/korvane-floor
#
# Needs xvfb-run and a C compiler; Qt's and Mesa's shader caches start empty in every run (a
# warm cache changes which GLSL compilations run, not the LLVM ones counted here). Add
# QSG_RENDERER_DEBUG=render to the environment to see the scene graph's batches in the order
# drawn (the client's log shows Qt's debug output only in a build that logs it).
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 PROGRAM [ARGUMENTS...]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cc -shared -fPIC -O2 -o "$work/llvm-modules.so" "$here/llvm-modules.c" -ldl
mkdir "$work/cache"

env XDG_CACHE_HOME="$work/cache" MESA_SHADER_CACHE_DISABLE=true QT_QPA_PLATFORM=xcb QSG_RHI_BACKEND=opengl \
    KORVANE_PROBE_FIRST_FRAME=1 LD_PRELOAD="$work/llvm-modules.so" \
    xvfb-run --auto-servernum --server-args="-screen 0 1920x1080x24 -nolisten tcp" "$@" \
    >"$work/out" 2>&1 || true
grep -v '^llvm-module ' "$work/out" | grep . >&2 || true
grep '^llvm-module ' "$work/out" | sed 's/^llvm-module //' || true
echo "llvm compilations: $(grep -c '^llvm-module ' "$work/out" || true)"
