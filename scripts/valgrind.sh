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
# Left out: the load cases (200 launches at once, each under valgrind, want
# far more memory than a test machine has), and the one case that starts an
# executable member of a library: valgrind 3.19 cannot fexecve an anonymous
# file (the exec fails with ENOENT), which the run-time does for such members.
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
cmake --build "$dir" -j "$(nproc)" --target e2e_tests fault_tests

export E2E_WRAPPER="valgrind -q --tool=memcheck --error-exitcode=99 --leak-check=no"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" \
    -R '^(Launcher\.|Runtime[A-Za-z]*\.|Faults/)' \
    -E '^Launcher\.FallbackStartsTheGntFromTheApplicationLibrary$'
