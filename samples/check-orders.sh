#!/usr/bin/env bash
# Runs the built ORDERS sample in a scratch copy of its folder and checks
# that README shows its runs byte for byte, after the line that lists the
# folder; then two runs README does not show: no order on the command line,
# and the library missing.
#   bash samples/check-orders.sh FOLDER README
set -euo pipefail
folder=$1 readme=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tests/support/tolerated-stderr.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scratch=$work/orders errors=$work/stderr
mkdir "$scratch"
cp -p "$folder"/* "$scratch"/
cd "$scratch"

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

listing="samples/orders: $(LC_ALL=C ls | paste -sd ' ' -)"
runs=$(bash "$here/orders/runs.sh" 2>"$errors.all") || fail "runs.sh: exit status $?"
drop_tolerated <"$errors.all" >"$errors"
[ ! -s "$errors" ] || fail "standard error: $(cat "$errors")"
shown="$listing"$'\n'"$runs"$'\n```'
if [[ "$(cat "$readme")" != *"$shown"* ]]; then
    fail "README does not show the runs as they are; they print:"
    printf '%s\n' "$shown" >&2
fi

expect() {
    local case=$1 want_status=$2 want=$3 got got_status=0
    shift 3
    got=$(./launcher-a "$@" 2>&1 | drop_tolerated) || got_status=$?
    [ "$got" = "$want" ] || fail "$case: got"$'\n'"$got"$'\n'"wanted"$'\n'"$want"
    [ "$got_status" -eq "$want_status" ] || fail "$case: exit status $got_status, wanted $want_status"
}
expect "no order" 1 "ORDENTRY: order [12 BOLT], 2 words
usage: launcher-a ORDER-NO ITEM QTY [ITEM QTY]..." 12 BOLT
rm ORDERS.LBR
expect "no library" 3 "ORDENTRY: order [7 NUT 1], 3 words
ORDENTRY: cannot load ORDERS.LBR" 7 NUT 1
exit $status
