#!/usr/bin/env bash
# Launch benchmarks: launcher-a against the alternatives a user has, in one
# run, as medians of interleaved (paired) runs and their ratios, with peak
# resident memory and callgrind instruction counts.
#   bash bench/run.sh           full run (300 rounds)
#   bash bench/run.sh --quick   a few rounds, to check that it still works
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" hyperfine valgrind

rounds=300 warmup=20
[ "${1:-}" = --quick ] && rounds=5 warmup=1

build=${BENCH_BUILD_DIR:-build/normal}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
apps=$(realpath "$build/bench/apps")
paired=$(realpath "$build/bench/paired")
bare=$(realpath "$build/bench/bench_exec")
floor=$(realpath "$build/bench/floor")
args="hello world"
# The member cache of these runs, not the user's own.
export XDG_CACHE_HOME=$(realpath -m "$build/bench/cache")
mkdir -p "$XDG_CACHE_HOME"

echo "Machine: $(nproc) cores; $rounds rounds after $warmup warm-up rounds; ratio = median of per-round ratios to the first command"
echo "Page faults: median per run (minor and major, from wait4). From one more run under ptrace:"
echo "mappings, the lines of /proc/PID/maps just before each program image ends or is replaced, added"
echo "up; mapping calls, the mmap, munmap, mprotect and mremap calls made. The design's floor"
echo "(bench/floor.c) loads what the lookup must load, COBLIB.DLE and the two tools members by path"
echo "(as the member cache holds them), and then starts the program, with no lookup of its own."
echo
echo "COBOL module BENCHCOB.GNT:"
(cd "$apps/cobol" && COB_LIBRARY_PATH=. "$paired" "$rounds" "$warmup" \
    "cobcrun BENCHCOB: cobcrun BENCHCOB $args" \
    "launcher-a (lookup, COBOL module): ./launcher-a $args" \
    "design floor, COBOL module: $floor cobol ./BENCHCOB.GNT BENCHCOB $args")
echo
(cd "$apps/cobol" && COB_LIBRARY_PATH=. "$paired" "$rounds" "$warmup" \
    "launcher-a (lookup, COBOL module): ./launcher-a $args" \
    "shell script (grep/sed + cobcrun): /bin/sh lookup.sh $args")
echo
echo "C++ module BENCHMOD.GNT and executable BENCHEXE.GNT:"
(cd "$apps/module" && "$paired" "$rounds" "$warmup" \
    "bare exec of bench_exec: $bare $args" \
    "launcher-a (lookup, C++ module): ./launcher-a $args" \
    "design floor, C++ module: $floor module ./BENCHMOD.GNT BENCHMOD")
echo
(cd "$apps/exec" && "$paired" "$rounds" "$warmup" \
    "bare exec of bench_exec: $bare $args" \
    "launcher-a (lookup, executable): ./launcher-a $args" \
    "design floor, executable: $floor exec ./BENCHEXE.GNT $args")
echo
bash bench/layouts.sh "$build" "$rounds" "$warmup"
echo
echo "Instructions (valgrind --tool=callgrind; the executable path counted up to its exec):"
# Instructions of one command; a dump before exec keeps what precedes it.
instructions() {
    local out
    out=$(mktemp -d)
    COB_LIBRARY_PATH=. valgrind --tool=callgrind --dump-before='execv*' --dump-before='fexecve*' \
        --callgrind-out-file="$out/cg" "$@" >/dev/null 2>&1
    awk '/^totals:/ { sum += $2 } END { print sum }' "$out"/cg*
    rm -rf "$out"
}
for kind in cobol module exec; do
    printf '  %-30s %12s\n' "launcher-a, $kind:" "$(cd "$apps/$kind" && instructions ./launcher-a $args)"
done
printf '  %-30s %12s\n' "cobcrun BENCHCOB:" "$(cd "$apps/cobol" && instructions cobcrun BENCHCOB $args)"
printf '  %-30s %12s\n' "bare exec of bench_exec:" "$(instructions "$bare" $args)"
echo
bash bench/calls.sh "$build" "$rounds" "$warmup"
