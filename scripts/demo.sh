#!/usr/bin/env bash
# Installs what is needed, builds, stages a system root and runs the demonstration
# (scripts/demo-run.sh): one simulated device of each family on the simulated HART and Modbus
# lines, both servers' channels set to them, a small OPC client printing the live values
# loopgate serves, and then gdx on the same root with every device in its list.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
exec bash scripts/demo-run.sh build/default
