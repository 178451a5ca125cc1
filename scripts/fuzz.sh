#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 30),
# all at once, starting from the seed corpora in fuzz/corpus/. A long run:
#   bash scripts/fuzz.sh 1800
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"

seconds=${1:-30}
dir=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -DFUZZ=ON -DWERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=()
for corpus in fuzz/corpus/*/; do
    target=$(basename "$corpus")_fuzz
    mkdir -p "$work/$target"
    cp -r "$corpus". "$work/$target/"
    (cd "$work" && "$OLDPWD/$dir/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        "$work/$target" >"$work/$target.log" 2>&1) &
    pids+=("$!:$target")
done
status=0
for entry in "${pids[@]}"; do
    pid=${entry%%:*} target=${entry#*:}
    if wait "$pid"; then
        echo "$target: $(grep -m1 'stat::number_of_executed_units' "$work/$target.log" | awk '{print $2}') runs, no finding"
    else
        echo "$target: FINDING" >&2
        tail -n 40 "$work/$target.log" >&2
        cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* . 2>/dev/null || true
        status=1
    fi
done
exit $status
