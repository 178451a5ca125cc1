#!/usr/bin/env bash
# A library holds exactly the members named, in any order.
set -euo pipefail
ar=$1 library=$2
shift 2
members=$("$ar" t "$library" | sort | tr '\n' ' ')
expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
[ "$members" = "$expected" ] ||
    { echo "$library holds: $members; expected: $expected" >&2; exit 1; }
