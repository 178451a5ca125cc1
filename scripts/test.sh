#!/usr/bin/env bash
# Builds everything and runs every test: a normal build, then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
# What every step needs, asked for before the first: a missing clang is
# told at once, not after both builds.
need_packages "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" "${VALGRIND_PACKAGES[@]}"

jobs=$(nproc)
for kind in normal sanitize; do
    dir=build/$kind
    flags=()
    [ "$kind" = sanitize ] && flags=(-DSANITIZE=ON)
    echo "== $kind build"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR=ON "${flags[@]}" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done

echo "== fuzz smoke runs"
bash scripts/fuzz.sh "${FUZZ_SECONDS:-30}"

echo "== end-to-end cases under valgrind"
bash scripts/valgrind.sh build/normal
