#!/usr/bin/env bash
# scripts/test.sh on a machine without clang, run by a user who is not
# root: it says the one line to run before it builds anything.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT

cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
for package; do :; done
case $package in clang|libclang-rt-*) exit 1 ;; esac
printf 'install ok installed'
STUB
cat >"$stubs/id" <<'STUB'
#!/bin/sh
echo 1000
STUB
cat >"$stubs/cmake" <<'STUB'
#!/bin/sh
echo "$*" >>"$BUILD_LOG"
exit 1
STUB
chmod +x "$stubs"/*

export BUILD_LOG=$stubs/build.log
status=0
PATH=$stubs:$PATH bash "$here/../../scripts/test.sh" >"$stubs/out" 2>"$stubs/err" || status=$?
fail() { echo "FAIL: $*" >&2; cat "$stubs/out" "$stubs/err" >&2; exit 1; }
[ "$status" -eq 1 ] || fail "exit status $status, wanted 1"
[ ! -e "$BUILD_LOG" ] || fail "it built before it asked for clang: cmake $(cat "$BUILD_LOG")"
grep -qxF "  sudo apt-get install -y clang libclang-rt-14-dev" "$stubs/err" ||
    fail "the one line to run is not on standard error"
