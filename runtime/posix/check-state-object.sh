#!/usr/bin/env bash
# The run-time's state is one object in .bss: no constructor runs when the
# file is loaded, a part that does not start at zero would move the whole
# object into the file's data, and a variable of a file's own is state kept
# apart from it.
#   check-state-object.sh COBLIB.DLE
set -euo pipefail
binary=$1
status=0
# What the C run-time's start files put there, and libcob's table of entry points
# (cobol/libcob_entries.h), typed by libcob's declarations, which no other room includes.
kept_apart='^(completed\.0|__dso_handle|__TMC_END__|coblib::libcob)$'

declare -A section_of
while read -r index name; do
    section_of[$index]=$name
done < <(readelf -SW "$binary" | sed -nE 's/^ *\[ *([0-9]+)\] ([^ ]+) .*/\1 \2/p')

found=no
while read -r ndx name; do
    section=${section_of[$ndx]:-}
    [ "$section" = .data ] || [ "$section" = .bss ] || continue
    if [ "$name" = coblib::run_state_object ]; then
        found=yes
        if [ "$section" != .bss ]; then
            echo "$binary: the state object is in $section, not .bss" >&2
            status=1
        fi
    elif ! grep -qE "$kept_apart" <<<"$name"; then
        echo "$binary: $name is state outside the state object ($section)" >&2
        status=1
    fi
done < <(readelf -sW -C "$binary" | awk '$4 == "OBJECT" && $7 ~ /^[0-9]+$/ { ndx = $7; $1 = $2 = $3 = $4 = $5 = $6 = $7 = ""; sub(/^ +/, ""); print ndx, $0 }')

if [ $found = no ]; then
    echo "$binary: no state object" >&2
    status=1
fi
if readelf -sW "$binary" | grep -q '_GLOBAL__sub_I_'; then
    echo "$binary runs a constructor when it is loaded" >&2
    status=1
fi
[ $status -eq 0 ] && echo "state in one object: ok"
exit $status
