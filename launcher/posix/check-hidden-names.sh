#!/usr/bin/env bash
# The run-time's file name and entry must not show in the launchers' strings.
set -euo pipefail
status=0
for binary in "$@"; do
    if strings -n 4 "$binary" | grep -qi -e 'COBLIB\.D' -e 'COBRUN'; then
        echo "$binary shows the run-time's names in plain text" >&2
        status=1
    fi
done
[ $status -eq 0 ] && echo "names hidden: ok"
exit $status
