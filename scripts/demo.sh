#!/usr/bin/env bash
# Installs what is needed, builds, stages a system root and runs the demonstration
# (scripts/demo-run.sh): loopgate polls the simulated HART transmitter over a pseudo-terminal, a
# small OPC client prints the live values it serves, and then gdx starts on the same root.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
exec bash scripts/demo-run.sh build/default
