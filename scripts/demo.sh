#!/usr/bin/env bash
# Installs what is needed, builds, stages a system root and runs the demonstration.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
root=${HOLVISTA_ROOT:-$PWD/build/demo-root}
scripts/stage-root.sh build/default "$root"
# Until more of the suite exists, the demonstration is the test suite's smoke check.
ctest --preset default -L smoke
