#!/usr/bin/env bash
# Checks the project's own C and C++ files: clang-tidy (.clang-tidy) over
# every file of the build's compile_commands.json but the test fixtures, and
# clang-format (.clang-format) over the files named.
#
#   bash scripts/lint.sh [--build DIR] [--no-tidy] [FILE...]
#
# FILE...: the files whose format is checked; LINT_FORMAT=1 checks every
# C and C++ file of the tree instead. DIR (build/lint by default) is
# configured with CMAKE_EXPORT_COMPILE_COMMANDS; nothing is built.
# LINT_JOBS (nproc) clang-tidy runs go side by side. Exits 1 on a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${LINT_PACKAGES[@]}"

build=build/lint
tidy=1
format_files=()
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$2; shift 2 ;;
    --no-tidy) tidy=0; shift ;;
    -*) echo "lint.sh: unknown option $1" >&2; exit 2 ;;
    *) format_files+=("$1"); shift ;;
    esac
done

# The tree's own files: tracked ones in a checkout, else all but the build folders'.
sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -- '*.c' '*.cpp' '*.h'
    else
        find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) \
            -print | sed 's|^\./||'
    fi
}

failed=0

if [ "$tidy" = 1 ]; then
    # Configured each time, so that files added or moved since are in the database.
    cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
    database=$build/compile_commands.json
    # The fixtures stand in for users' programs; they are not held to the house rules.
    mapfile -t files < <(
        sed -n 's/^  "file": "\(.*\)",\{0,1\}$/\1/p' "$database" | sed "s|^$root/||" | sort -u |
            comm -12 - <(sources | sort) | grep -v '^tests/e2e/fixtures/')
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
    # Headers are checked through the files that include them, GoogleTest's aside.
    headers="^$root/(launcher|runtime|platform|tools|samples|bench|tests)/"
    echo "== clang-tidy: ${#files[@]} files"
    printf '%s\n' "${files[@]}" |
        xargs -P "${LINT_JOBS:-$(nproc)}" -I{} sh -c \
            'clang-tidy -p "$1" --quiet --header-filter="$2" --warnings-as-errors="*" "$3" \
                >"$4/$(echo "$3" | tr / _).out" 2>&1 || echo "$3" >>"$4/failed"' \
            sh "$build" "$headers" {} "$out" || true
    if [ -s "$out/failed" ]; then
        failed=1
        # A header's finding comes once for each file including it: shown once.
        sort "$out/failed" | while read -r file; do
            cat "$out/$(echo "$file" | tr / _).out"
        done | grep -v -e ' warnings\? \(and [0-9]* errors\? \)\?generated\.$' \
                       -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter' \
                       -e 'treated as errors\.$' |
            awk '/^[^ ].*:[0-9]+:[0-9]+: (warning|error):/ { keep = !seen[$0]++ } keep' |
            sed "s|^$root/||" || true
    fi
fi

if [ "${LINT_FORMAT:-0}" = 1 ]; then
    mapfile -t format_files < <(sources)
fi
if [ ${#format_files[@]} -gt 0 ]; then
    echo "== clang-format: ${#format_files[@]} files"
    clang-format --dry-run -Werror "${format_files[@]}" || failed=1
fi

exit "$failed"
