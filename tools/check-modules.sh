#!/usr/bin/env bash
# The tools modules need nothing but libc, bind lazily and export their entry.
set -euo pipefail
status=0
for module in "$@"; do
    entry=$(basename "$module" .GNT)
    needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
    case "$needed" in
        "" | "libc.so.6 ") ;;
        *) echo "$module needs: $needed" >&2; status=1 ;;
    esac
    if readelf -d "$module" | grep -Eq '\(BIND_NOW\)|FLAGS.*\bNOW\b'; then
        echo "$module binds at load time" >&2; status=1
    fi
    nm -D --defined-only "$module" | grep -qw "$entry" ||
        { echo "$module does not export $entry" >&2; status=1; }
done
exit $status
