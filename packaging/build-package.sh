#!/usr/bin/env bash
# Builds the Debian package of the build folder BUILD into OUT, as a packager
# does: cpack -G DEB.
#   bash packaging/build-package.sh CPACK BUILD OUT
set -euo pipefail
cpack=$1 build=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
cd "$build"
if ! "$cpack" -G DEB -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log" >&2
    exit 1
fi
ls "$out"/*.deb
