#!/usr/bin/env bash
# Builds the benchmarks of the bench preset (and every program and file of a staged root, which
# some of them start), runs them one after the other and prints one table of the paired
# ratios (each benchmark against its raw peer, the line or its goal, in turns).
# Not run by ctest or CI: the machine should be otherwise idle, and only ratios count.
# Usage: bench.sh [JOBS, 6] [BENCHMARK NAME FILTER, all]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-6}
filter=${2:-}
build=build/bench
[ -f "$build/CMakeCache.txt" ] || cmake --preset bench \
    -DCMAKE_EXE_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib \
    -DCMAKE_SHARED_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib
cmake --build --preset bench -j "$jobs" --target hv_benchmarks
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for program in "$build"/benchmarks/*; do
    [ -x "$program" ] || continue
    name=$(basename "$program")
    [ -z "$filter" ] || [[ "$name" == *"$filter"* ]] || continue
    echo "== $name" >&2
    if ! "$program" >"$out/$name.log" 2>&1; then
        echo "   $name failed; its output is below" >&2
        tail -20 "$out/$name.log" >&2
    fi
    grep -h '^paired ' "$out/$name.log" | sed "s/^paired /$name /" >>"$out/table" || true
done
echo
printf '%-26s %-44s %7s %7s %7s %6s  %s\n' benchmark pair min median max rounds ratio
if [ -s "$out/table" ]; then
    while read -r program pair min median max rounds rest; do
        if [ "$min" = failed ]; then
            printf '%-26s %-44s %s\n' "$program" "$pair" "failed ${median} ${max} ${rounds} ${rest}"
        else
            printf '%-26s %-44s %7s %7s %7s %6s  %s\n' "$program" "$pair" "$min" "$median" \
                "$max" "$rounds" "${rest#\# }"
        fi
    done <"$out/table"
fi
