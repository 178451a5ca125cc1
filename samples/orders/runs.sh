#!/usr/bin/env bash
# The ORDERS sample's runs as README shows them, in the folder given (the
# current one by default): each command, what it prints, its exit status.
set -euo pipefail
cd "${1:-.}"
run() {
    echo
    echo "\$ ./launcher-a $*"
    local status=0
    ./launcher-a "$@" || status=$?
    echo "(exit status $status)"
}
run 1042 BOLT 30 NUT 30 BRACKET 4
run 1043 HINGE 2 SPROCKET 5
