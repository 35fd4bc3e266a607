#!/usr/bin/env bash
# Installs what is needed, builds, stages a system root and runs the demonstration: loopgate
# polls the simulated HART transmitter over a pseudo-terminal, and a small OPC client prints
# the live values it serves.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
# The demonstration root lies outside the build tree: the servers write their channel files into it.
root=${HOLVISTA_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/holvista-demo}
scripts/stage-root.sh build/default "$root"
export HOLVISTA_ROOT=$root

# The simulated transmitter: its endpoints and "ready" go into an info file.
info=$(mktemp)
"$root/bin/hartsim" --type ysl --ini "$root/shared/bsk2A0.ini" --no-hartip --info "$info" \
    > /dev/null < /dev/null &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; rm -f "$info"' EXIT
for _ in $(seq 1 100); do
    grep -q '^ready' "$info" 2>/dev/null && break
    sleep 0.1
done
pty=$(awk '$1 == "pty" { print $2 }' "$info")
if [ -z "$pty" ]; then
    echo "the simulated transmitter did not start" >&2
    exit 1
fi
# COM starts loopgate for the client; it ends by itself when the client lets go.
"$root/bin/lgdemo" --pty "$pty" --seconds "${DEMO_SECONDS:-30}"
