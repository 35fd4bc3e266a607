#!/usr/bin/env bash
# The soak of the servers: 256 clients, each on a connection of its own, hold 100 items of the
# simulated device in the server for five minutes; the server's memory and threads are
# printed every 10 s, and the run fails when either grows once the clients have settled.
# Usage: soak.sh [BUILD_DIR build/default] [SECONDS 300] [CLIENTS 256] [ITEMS 100]
# With SOAK_CHURN=1 the clients add their items, hold and let go round after round instead,
# and the run fails when the server's rest after the last round is above the first's.
# SOAK_SERVERS names the servers soaked one after the other: loopgate alone by default,
# loopgate and busgate with SOAK_CHURN=1.
set -euo pipefail
build=$(cd "${1:-build/default}" && pwd)
program="$build/tests/server_soak"
[ -x "$program" ] || { echo "no $program (build the default preset first)" >&2; exit 2; }
# Each client's sockets and the server's threads: more descriptors than a shell's default.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
servers=${SOAK_SERVERS:-$([ -n "${SOAK_CHURN:-}" ] && echo "loopgate busgate" || echo loopgate)}
failed=0
for server in $servers; do
    "$program" ${SOAK_CHURN:+churn} "$server" "${2:-300}" "${3:-256}" "${4:-100}" || failed=1
done
exit $failed
