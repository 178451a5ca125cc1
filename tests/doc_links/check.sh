#!/usr/bin/env bash
# Runs the link check over this folder's two files, which hold each kind of
# good link and each kind of dead one: it must fail and name exactly the dead.
set -uo pipefail
cd "$(dirname "$0")"
errors=$(bash ../../scripts/check-doc-links.sh links.md sub/other.md 2>&1 >/dev/null)
status=$?
[ "$status" -eq 1 ] || { echo "exit status $status, wanted 1" >&2; exit 1; }
if [ "$errors" != "$(cat expected-errors.txt)" ]; then
    printf 'got\n%s\nwanted\n%s\n' "$errors" "$(cat expected-errors.txt)" >&2
    exit 1
fi
