#!/usr/bin/env bash
# Runs every libFuzzer program of a fuzz build (the clang preset) for a while from its seed
# corpus, a few at a time. New inputs go to a temporary folder, never into the source tree;
# the input of a crash is kept in BUILD_DIR/fuzz/artifacts.
# Usage: fuzz.sh BUILD_DIR [SECONDS per target, 20] [PARALLEL, 4]
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-20}
parallel=${3:-4}
list="$build/fuzz/targets.txt"
[ -s "$list" ] || { echo "no fuzz targets in $list (configure with the clang preset)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/fuzz/artifacts"
export HOLVISTA_ROOT="$work/root" TMPDIR="$work" seconds work artifacts="$build/fuzz/artifacts"
mkdir -p "$HOLVISTA_ROOT"

run_one() {
    local program=$1 corpus=$2 name
    name=$(basename "$program")
    mkdir -p "$work/$name"
    # -timeout bounds one input, -rss_limit_mb the memory of the run. The bound is on the wall
    # clock: a loaded machine stalls every program at once for seconds (several targets failed
    # together at 10 s on inputs that take 0.1 s), so it is generous; a hang still ends there.
    if "$program" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$name-" "$work/$name" "$corpus" >"$work/$name.log" 2>&1; then
        echo "fuzz $name ok: $(grep -Eo 'number_of_executed_units: [0-9]+' "$work/$name.log" |
            grep -Eo '[0-9]+') inputs"
    else
        echo "fuzz $name FAILED:"
        tail -n 60 "$work/$name.log"
        return 1
    fi
}
export -f run_one
xargs -P "$parallel" -L 1 bash -c 'run_one "$0" "$1"' <"$list"
