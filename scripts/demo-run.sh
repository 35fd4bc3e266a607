#!/usr/bin/env bash
# The demonstration on a built tree: the demonstration's world (scripts/demo-setup.sh: a staged
# system root, one simulated device of each family, both servers' channels on the simulated
# lines, every device in gdx's list), a small OPC client printing the live values loopgate polls
# from the first transmitter, then gdx on that root.
# Usage: demo-run.sh BUILD_DIR   (the root: $HOLVISTA_ROOT, else ~/.local/share/holvista-demo)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/demo-setup.sh "$1"

# The live values loopgate polls from the first transmitter.
"$root/bin/lgdemo" --pty "$DEMO_HART_PTY" --seconds "${DEMO_SECONDS:-30}"

# gdx on the same root, with the simulated devices in its device list. With DEMO_SECONDS it
# runs unattended: it connects each device in turn as the explorer's Connect does, prints one
# live value of each, its status bar as it changes and its device list, and ends after that
# time (once every device had its turn); without, it runs until it is closed.
demo_wait_for_servers_to_end
# A machine without a display (a fresh server, a terminal session) runs gdx unattended.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "no display: gdx runs unattended (QT_QPA_PLATFORM=offscreen) for ${DEMO_SECONDS:-30} s"
    export QT_QPA_PLATFORM=offscreen DEMO_SECONDS=${DEMO_SECONDS:-30}
fi
"$root/bin/gdx"
