#!/usr/bin/env bash
# Each binary must need no C++ library: loading libstdc++ costs start-up time.
set -euo pipefail
status=0
for binary in "$@"; do
    needed=$(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }')
    if grep -qv -e '^libc\.so' -e '^ld-linux' <<<"$needed"; then
        echo "$binary needs more than libc: $(tr '\n' ' ' <<<"$needed")" >&2
        status=1
    fi
    if ldd "$binary" | grep -q libstdc++; then
        echo "$binary loads libstdc++" >&2
        status=1
    fi
done
[ $status -eq 0 ] && echo "libc only: ok"
exit $status
