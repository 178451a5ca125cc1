#!/usr/bin/env bash
# Runs the end-to-end cases with the launched binaries (launcher-a, launcher-b
# and the COBLIB.DLE and modules they load) under valgrind's memcheck: an
# invalid read or write, a jump on an uninitialised value or a bad free ends
# the run with status 99 and valgrind's report on standard error, which fails
# the case.
#   bash scripts/valgrind.sh [build folder]    (default build/normal)
#
# Leaks are not looked for (--leak-check=no): every run ends in stop_run,
# which calls exit() from inside the launcher or a started COBOL module with
# libraries still mapped and libcob's memory still held on purpose (a COBOL
# module, once entered, is never unloaded); nothing a process holds at exit
# is lost.
#
# The cases are those labelled e2e (tests/e2e/CMakeLists.txt), less those
# labelled many-launches (hundreds of launches each, such as 200 at once,
# want far more time and memory under valgrind than a test machine has) and
# anonymous-exec (the start of an executable library member: valgrind 3.19
# cannot fexecve an anonymous file, the exec fails with ENOENT, and the
# run-time does that for such members). The cases that load COBLIB.DLE into
# the test itself run as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${VALGRIND_PACKAGES[@]}"

dir=${1:-build/normal}
if grep -q '^SANITIZE:BOOL=ON' "$dir/CMakeCache.txt" 2>/dev/null; then
    echo "$dir is a sanitizer build; valgrind needs a plain one" >&2
    exit 2
fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)" --target e2e_tests fault_tests many_launches_tests

export E2E_WRAPPER="valgrind -q --tool=memcheck --error-exitcode=99 --leak-check=no"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" -L e2e -LE 'many-launches|anonymous-exec'
