#!/usr/bin/env bash
# Builds the benchmarks of the bench preset (and every program and file of a staged root, which
# some of them start), runs them one after the other and prints one table of the paired
# ratios (each benchmark against its raw peer, the line or its goal, in turns), each with its
# goal from scripts/bench_goals.txt and whether the median meets it. Exits 1 when a goal is
# not met or its pair did not run.
# Not run by ctest or CI: the machine should be otherwise idle, and only ratios count.
# Usage: bench.sh [--quick] [JOBS, 6] [BENCHMARK NAME FILTER, all]
# --quick runs the paired parts alone, none of the programs' other timings (which the table
# does not show): about 17 minutes instead of some 27, for trying a change.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --quick ]; then
    # Every flag of the benchmark library may come from the environment: only the timings
    # that print pairs themselves match (the backups' and the HART transactions' CPU).
    export BENCHMARK_FILTER='^BM_(Backup|PtyTransactionCpu)'
    shift
fi
jobs=${1:-6}
filter=${2:-}
build=build/bench
[ -f "$build/CMakeCache.txt" ] || cmake --preset bench \
    -DCMAKE_EXE_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib \
    -DCMAKE_SHARED_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib
cmake --build --preset bench -j "$jobs" --target hv_benchmarks
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
touch "$out/table"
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

declare -A goal_op goal_value
while read -r pair op value _; do
    [[ -z "$pair" || "$pair" == \#* ]] && continue
    goal_op[$pair]=$op
    goal_value[$pair]=$value
done <scripts/bench_goals.txt

met=0
unmet=0
declare -A seen
# Columns as wide as their longest entry, so that every row lines up.
bw=$(awk 'BEGIN { w = 9 } length($1) > w { w = length($1) } END { print w }' "$out/table")
pw=$(cat "$out/table" <(printf '%s\n' "${!goal_op[@]}" | sed 's/^/- /') |
    awk 'BEGIN { w = 4 } length($2) > w { w = length($2) } END { print w }')
row() { printf "%-${bw}s %-${pw}s %7s %7s %7s %6s  %-8s %-4s  %s\n" "$@"; }
echo
row benchmark pair min median max rounds goal met ratio
while read -r program pair min median max rounds rest; do
    goal=-
    verdict=-
    # A goal's name may be a pattern (opc_pass_*) that holds for every pair it matches.
    key=
    for k in "${!goal_op[@]}"; do
        # shellcheck disable=SC2053
        if [[ "$pair" == $k ]]; then key=$k; break; fi
    done
    if [ -n "$key" ]; then
        seen[$key]=1
        goal="${goal_op[$key]} ${goal_value[$key]}"
        if [ "$min" = failed ]; then
            verdict=no
        elif awk -v m="$median" -v g="${goal_value[$key]}" -v op="${goal_op[$key]}" \
            'BEGIN { exit !(op == ">=" ? m >= g : m <= g) }'; then
            verdict=yes
        else
            verdict=no
        fi
        if [ "$verdict" = yes ]; then met=$((met + 1)); else unmet=$((unmet + 1)); fi
    fi
    if [ "$min" = failed ]; then
        row "$program" "$pair" failed - - - "$goal" "$verdict" "$median $max $rounds $rest"
    else
        row "$program" "$pair" "$min" "$median" "$max" "$rounds" "$goal" "$verdict" "${rest#\# }"
    fi
done <"$out/table"
# A goal whose pair printed nothing (its program failed early) is not met; with a filter only
# the programs that ran count.
if [ -z "$filter" ]; then
    for pair in "${!goal_op[@]}"; do
        [ -n "${seen[$pair]:-}" ] && continue
        row - "$pair" - - - - "${goal_op[$pair]} ${goal_value[$pair]}" no "did not run"
        unmet=$((unmet + 1))
    done
fi
echo
echo "goals met: $met of $((met + unmet))"
[ "$unmet" -eq 0 ]
