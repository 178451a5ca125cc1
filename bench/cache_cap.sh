#!/usr/bin/env bash
# The member cache's size as a library of 2,000 members of 76 KB (compiled
# COBOL subprograms) is rebuilt four times in one day, each build's members
# all CALLed once: the cache is to stay under its cap of 256 MiB.
#   bash bench/cache_cap.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/normal}
members=2000
work=$(realpath -m "$build/bench/calls")
mkdir -p "$work/src" "$work/members"
[ -f "$work/CALLMANY.GNT" ] || cobc -m -o "$work/CALLMANY.GNT" bench/calls/callmany.cob
for i in $(seq -f %04g 1 "$members"); do
    [ -f "$work/members/SUB$i.GNT" ] || echo "$i"
done | xargs -r -P 8 -I{} sh -c \
    'sed "s/@NAME@/SUB{}/" bench/calls/sub.cob.in > "$0/src/SUB{}.cob" && cobc -m -o "$0/members/SUB{}.GNT" "$0/src/SUB{}.cob"' "$work"

run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
apps=$(realpath "$build/bench/apps/cobol")
cp "$apps/launcher-a" "$apps/COBLIB.DLE" "$apps/RURERORO.LBR" "$work/CALLMANY.GNT" "$run/"
printf '[OAK]\nprogram=CALLMANY\n' > "$run/ZIZERAZ.CFG"
mkdir -p "$run/cache"
echo "Member cache after each build of APP.LBR ($members members of $(( $(stat -c %s "$work/members/SUB0001.GNT") / 1024 )) KB), each member CALLed once:"
for build_number in 1 2 3 4; do
    # A rebuild: a new file of the same name, as a build's ar does.
    rm -f "$run/APP.LBR"
    (cd "$work/members" && ar rc "$run/APP.LBR" $(ls SUB*.GNT | head -n "$members"))
    sleep 0.1
    (cd "$run" && XDG_CACHE_HOME="$run/cache" PATH=/nonexistent ./launcher-a "$members" APP.LBR >/dev/null)
    echo "  after build $build_number: $(du -sk "$run/cache/launcher" | cut -f1) KiB (cap 262144)"
done
