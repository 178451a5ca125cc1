#!/usr/bin/env bash
# Runs a built sample folder's launcher in a scratch copy of the folder: the
# initial program, then with the configuration gone the library's fallback,
# then with the library gone too the .INT fallback. Each prints who it is and
# the command line it was handed.
set -euo pipefail
. "$(dirname "$0")/../tests/support/tolerated-stderr.sh"
folder=$1 launcher=$2 app=$3 initial=$4 tag=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -p "$folder"/* "$scratch"/
cd "$scratch"

status=0
expect() {
    local case=$1 want=$2 got
    got=$(./"$launcher" hello world 2>&1 | drop_tolerated) || { echo "$case: exit status $?" >&2; status=1; }
    if [ "$got" != "$want" ]; then
        printf '%s: got\n%s\nwanted\n%s\n' "$case" "$got" "$want" >&2
        status=1
    fi
}

expect "initial program" "$initial: initial program for the tag $tag
Command line: [hello world]"
rm ZIZERAZ.CFG
expect "library fallback" "$app: fallback from the library $app.LBR
Command line: [hello world]"
rm "$app.LBR"
expect "INT fallback" "$app: fallback $app.INT in the folder
Command line: [hello world]"
exit $status
