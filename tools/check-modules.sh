#!/usr/bin/env bash
# The tools modules need nothing but libc, bind lazily and export their entry
# alone.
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
    exported=$(nm -D --defined-only "$module" | awk '{print $3}' | tr '\n' ' ')
    [ "$exported" = "$entry " ] || { echo "$module exports: $exported" >&2; status=1; }
done
exit $status
