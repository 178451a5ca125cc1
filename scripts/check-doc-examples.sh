#!/usr/bin/env bash
# Builds and runs the examples of docs/ as they are written there, in
# scratch folders, with the built launcher and run-time on PATH: the HELLO
# programs of programs.md, started; the ORDERS sample built by hand; and
# the runs settings.md shows, byte for byte.
#   bash scripts/check-doc-examples.sh BIN_DIR ORDERS_FOLDER [SOURCE_DIR]
set -euo pipefail
bin=$(realpath "$1") orders=$(realpath "$2")
source_dir=$(realpath "${3:-$(dirname "$0")/..}")
docs=$source_dir/docs
# The build mirrors the installed layout: bin/, and the data folder beside it.
prefix=$(dirname "$bin")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH="$bin:$PATH"
unset COBLIB_TRACE COBLIB_CACHE COB_PRE_LOAD COB_LIBRARY_PATH
export XDG_CACHE_HOME=$work/cache

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# The Nth fenced block (1 for the first) after the heading line `heading` of `file`.
block() {
    local file=$1 heading=$2 n=$3
    awk -v heading="$heading" -v n="$n" '
        $0 == heading { found = 1; next }
        found && /^```/ { if (inside) { inside = 0; if (++count == n) exit; next } inside = 1; next }
        found && inside && count == n - 1 { print }
    ' "$file"
}

# A fresh application folder in `$work/$1` whose configuration names `$2`.
application() {
    mkdir -p "$work/$1"
    printf '[OAK]\nprogram=%s\n' "$2" >"$work/$1/ZIZERAZ.CFG"
}

expect_run() {
    local case=$1 want=$2 want_status=$3 got got_status=0
    shift 3
    got=$("$@" 2>&1) || got_status=$?
    [ "$got" = "$want" ] || fail "$case: got"$'\n'"$got"$'\n'"wanted"$'\n'"$want"
    [ "$got_status" -eq "$want_status" ] || fail "$case: exit status $got_status, wanted $want_status"
}

writing="## Writing a program"

# The COBOL module, built as shown, started with an argument text.
application hello-cobol HELLO
block "$docs/programs.md" "$writing" 1 >"$work/hello-cobol/hello.cob"
(cd "$work/hello-cobol" && bash -e <(block "$docs/programs.md" "$writing" 2)) ||
    fail "programs.md: the COBOL HELLO does not build as shown"
(cd "$work/hello-cobol" && expect_run "programs.md: the COBOL HELLO started" "HELLO got: hi there" 0 \
    launcher-a hi there)

# The C++ module, built as shown: started, it gets no items.
application hello-cpp HELLO
block "$docs/programs.md" "$writing" 3 >"$work/hello-cpp/hello.cpp"
(cd "$work/hello-cpp" && bash -e <(block "$docs/programs.md" "$writing" 4)) ||
    fail "programs.md: the C++ HELLO does not build as shown"
(cd "$work/hello-cpp" && expect_run "programs.md: the C++ HELLO started" "HELLO was started" 0 launcher-a)
[ "$(nm -D --undefined-only "$work/hello-cpp/HELLO.GNT" | grep -c 'GLIBCXX\|CXXABI')" -eq 0 ] ||
    fail "programs.md: the C++ HELLO needs libstdc++"

# The ORDERS sample by hand, in a copy of its sources; the last command runs it.
mkdir "$work/orders-by-hand"
cp "$source_dir"/samples/orders/*.cob "$source_dir"/samples/orders/*.cpp \
    "$source_dir"/samples/orders/ZIZERAZ.CFG "$work/orders-by-hand/"
by_hand=$(cd "$work/orders-by-hand" && bash -e <(block "$docs/programs.md" "## A multi-program application" 1) 2>&1) ||
    fail "programs.md: the ORDERS sample by hand: $by_hand"
[[ "$by_hand" == "ORDENTRY: order [1042 BOLT 3], 3 words"$'\n'* ]] ||
    fail "programs.md: the ORDERS sample by hand ran as"$'\n'"$by_hand"

# settings.md's runs of the ORDERS sample, in a folder of its own with the
# system installed elsewhere; its paths are those the page shows.
mkdir "$work/orders"
cp "$orders"/ORDENTRY.GNT "$orders"/PRICE.GNT "$orders"/ORDERS.LBR "$orders"/ZIZERAZ.CFG "$work/orders/"
shown_paths() { sed -e "s|$prefix|/tmp/launcher|g" -e "s|$work/orders|/tmp/orders|g"; }
traced=$(block "$docs/settings.md" "## \`COBLIB_TRACE\`" 1)
command=$(head -1 <<<"$traced")
[[ "$command" == '$ COBLIB_TRACE=calls launcher-a '* ]] || fail "settings.md: the trace's run is not first"
ran=$(cd "$work/orders" && env ${command#\$ } 2>&1 | shown_paths) || true
[ "$command"$'\n'"$ran" = "$traced" ] ||
    fail "settings.md: the trace of the ORDERS sample prints"$'\n'"$ran"
rm "$work/orders/PRICE.GNT"
not_found=$(block "$docs/settings.md" "## \`COBLIB_TRACE\`" 2)
ran=$(cd "$work/orders" && env ${command#\$ COBLIB_TRACE=calls } 2>&1 >/dev/null | shown_paths) || true
[ "$ran" = "$not_found" ] ||
    fail "settings.md: the ORDERS sample without PRICE.GNT writes on standard error"$'\n'"$ran"
exit $status
