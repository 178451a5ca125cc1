#!/usr/bin/env bash
# The first command for a new user: installs what is missing, builds the
# ZIZERAZ sample, and runs launcher-a in it with the trace switch, then without;
# then the ORDERS sample, a main program with its subprograms, on two orders.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}"

# The normal build of scripts/test.sh, so the two share their work.
build=${SAMPLE_BUILD_DIR:-build/normal}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "== building the ZIZERAZ and ORDERS samples in $build"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$build" -j "$(nproc)" --target sample_zizeraz sample_orders; } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "build failed" >&2
    exit 1
fi

for sample in "$build"/samples/zizeraz "$build"/samples/orders; do
    if [ ! -x "$sample/launcher-a" ] || [ ! -f "$sample/COBLIB.DLE" ]; then
        echo "$sample has no launcher-a or COBLIB.DLE: the Linux run-time is not built yet" >&2
        exit 1
    fi
done

# In the C locale, so that the listing is in README's order in any locale.
in_folder() { echo "== in $1: $(cd "$1" && LC_ALL=C ls | paste -sd ' ' -)"; }

sample=$build/samples/zizeraz
in_folder "$sample"
run() {
    echo
    echo "\$ ./launcher-a $*"
    local status=0
    (cd "$sample" && ./launcher-a "$@") || status=$?
    echo "(exit status $status)"
}
run /+T hello world
run hello world

sample=$build/samples/orders
echo
in_folder "$sample"
bash samples/orders/runs.sh "$sample"
