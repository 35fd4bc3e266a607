#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (normal build, then the sanitizer build),
# then builds the whole tree with clang and runs each fuzz target for 20 s.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs" -LE gui

# The clang build: everything must build with clang too; its tests are the fuzz runs.
cmake --preset clang
cmake --build --preset clang -j "$jobs"
bash scripts/fuzz.sh build/clang 20 "$(( jobs > 2 ? jobs / 2 : 1 ))"
