#!/usr/bin/env bash
# Builds HELLO.GNT as docs/dos.md tells, from the source and the commands
# the page gives (the blocks after <!-- module-source --> and
# <!-- module-build -->), so that the page stays true.
#   module_from_the_manual.sh SOURCE_DIR BUILD_DIR OUTPUT
set -euo pipefail
S=$1 B=$2 output=$3
block() { awk -v mark="<!-- $1 -->" '$0 == mark { on = 1; next } on && /^```/ { if (inside) exit; inside = 1; next } inside' "$S/docs/dos.md"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
block module-source >"$work/HELLO.cpp"
block module-build >"$work/build.sh"
[ -s "$work/HELLO.cpp" ] && [ -s "$work/build.sh" ] || { echo "docs/dos.md: no module recipe" >&2; exit 1; }
(cd "$work" && S=$S B=$B bash -euo pipefail build.sh)
cp "$work/HELLO.GNT" "$output"
