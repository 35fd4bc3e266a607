#!/usr/bin/env bash
# Installs what is needed, then builds and tests two trees: the gcc build (every test; the
# window sweep and the road tests run offscreen and once more, labelled xcb, on an X server of
# their own with a window manager, scripts/xcb-run.sh), and the
# clang build with AddressSanitizer and UndefinedBehaviorSanitizer, which runs every test that
# opens no window, then the window tests offscreen (without the sweep and the xcb runs, and
# without leak checks: the font and window libraries keep their caches to the end), and each
# fuzz target for 20 s. Benchmarks are built by the bench preset only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
# Paths are hashed relative to this clone, so another clone of the same commit hits the cache.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

cmake --preset clang
cmake --build --preset clang -j "$jobs"
ctest --preset clang -j "$jobs" -LE gui
ctest --preset clang-windows -j "$jobs"
bash scripts/fuzz.sh build/clang 20 "$(( jobs > 2 ? jobs / 2 : 1 ))"
