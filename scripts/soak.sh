#!/usr/bin/env bash
# The soak of the servers: 256 clients, each on a connection of its own, hold 100 items of the
# simulated transmitter in loopgate for five minutes; the server's memory and threads are
# printed every 10 s, and the run fails when either grows once the clients have settled.
# Usage: soak.sh [BUILD_DIR build/default] [SECONDS 300] [CLIENTS 256] [ITEMS 100]
set -euo pipefail
build=$(cd "${1:-build/default}" && pwd)
program="$build/tests/loopgate_soak"
[ -x "$program" ] || { echo "no $program (build the default preset first)" >&2; exit 2; }
# Each client's sockets and the server's threads: more descriptors than a shell's default.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
exec "$program" "${2:-300}" "${3:-256}" "${4:-100}"
