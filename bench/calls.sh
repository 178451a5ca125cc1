#!/usr/bin/env bash
# COBOL CALL benchmarks, run by bench/run.sh: the run-time's resolution of a
# COBOL program's CALLs against libcob's own, in interleaved rounds.
#   bash bench/calls.sh BUILD ROUNDS WARMUP
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1 rounds=$2 warmup=$3
paired=$(realpath "$build/bench/paired")
subs=200
[ "$rounds" -lt 20 ] && subs=20
work=$(realpath -m "$build/bench/calls")
mkdir -p "$work/src" "$work/launcher" "$work/members" "$work/filler"
# The member cache of these runs, not the user's own.
export XDG_CACHE_HOME=${XDG_CACHE_HOME:-$(realpath -m "$build/bench/cache")}
mkdir -p "$XDG_CACHE_HOME"

# The programs, compiled once: the callers and SUB0001 to SUBnnnn.
for program in callmany callrep callone; do
    name=$(echo "$program" | tr a-z A-Z)
    [ -f "$work/launcher/$name.GNT" ] || cobc -m -o "$work/launcher/$name.GNT" "bench/calls/$program.cob"
    cp "$work/launcher/$name.GNT" "$work/launcher/$name.so"
done
for i in $(seq -f %04g 1 "$subs"); do
    [ -f "$work/members/SUB$i.GNT" ] || echo "$i"
done | xargs -r -P "$(nproc)" -I{} sh -c \
    'sed "s/@NAME@/SUB{}/" bench/calls/sub.cob.in > "$0/src/SUB{}.cob" && cobc -m -o "$0/members/SUB{}.GNT" "$0/src/SUB{}.cob"' "$work"

cd "$work/launcher"
# The launcher, run-time and tools library of the launch benchmarks' folders.
apps=$(realpath "$OLDPWD/$build/bench/apps/cobol")
cp "$apps/launcher-a" "$apps/COBLIB.DLE" "$apps/RURERORO.LBR" .
# cobcrun finds SUBnnnn.so here; the run-time finds SUBnnnn as a member of APP.LBR first.
for f in "$work"/members/SUB*.GNT; do cp "$f" "$(basename "$f" .GNT).so"; done
rm -f APP.LBR
(cd "$work/members" && ar rc "$work/launcher/APP.LBR" $(ls SUB*.GNT | head -n "$subs"))

# Libraries of 10, 1,000 and 10,000 members of 16 KB, and of 10 and 2,000
# of 76 KB (a compiled SUBnnnn's size): SUB0001 first, SUB0002 last,
# members of that size between (links to one file of zeros). CALLONE
# takes a library's name of up to 12 bytes.
libraries="10:16 1000:16 10000:16 10:76 2000:76"
library_of() { if [ "$2" = 16 ]; then echo "BIG$1.LBR"; else echo "B$2-$1.LBR"; fi; }
for entry in $libraries; do
    size=${entry%%:*} kb=${entry#*:}
    library=$(library_of "$size" "$kb")
    [ -f "$library" ] && continue
    mkdir -p "$work/filler/$kb"
    [ -f "$work/filler/zeros$kb" ] || head -c $((kb * 1024)) /dev/zero > "$work/filler/zeros$kb"
    fillers=()
    for i in $(seq -f %05g 1 $((size - 2))); do
        f="$work/filler/$kb/F$i.GNT"
        [ -f "$f" ] || ln "$work/filler/zeros$kb" "$f"
        fillers+=("F$i.GNT")
    done
    cp "$work/members/SUB0001.GNT" "$work/members/SUB0002.GNT" "$work/filler/$kb/"
    (cd "$work/filler/$kb" && ar rc "$work/launcher/$library" SUB0001.GNT "${fillers[@]}" SUB0002.GNT)
done

config() { printf '[OAK]\nprogram=%s\n' "$1" > ZIZERAZ.CFG; }
# The median of the command labelled $2 in the table $1.
median() { awk -F'|' -v label="$2" '{ l = $2; gsub(/^ +| +$/, "", l) } l == label { print $3 + 0 }' <<<"$1"; }
# (a - b) / (c - d), the ratio of two costs each measured as a difference.
ratio() { awk -v a="$1" -v b="$2" -v c="$3" -v d="$4" 'BEGIN { if (c == d) print "n/a"; else printf "%.2f", (a - b) / (c - d) }'; }

export COB_LIBRARY_PATH=.
echo "First CALL of $subs subprograms, each once (CALL identifier), library members against NAME.so on COB_LIBRARY_PATH:"
config CALLMANY
table=$("$paired" "$rounds" "$warmup" \
    "cobcrun, no CALL: cobcrun CALLMANY 0 -" \
    "cobcrun, $subs first CALLs: cobcrun CALLMANY $subs -" \
    "launcher-a, no CALL: ./launcher-a 0 APP.LBR" \
    "launcher-a, $subs first CALLs: ./launcher-a $subs APP.LBR")
echo "$table"
echo "first CALL, launcher-a / cobcrun: $(ratio "$(median "$table" "launcher-a, $subs first CALLs")" \
    "$(median "$table" "launcher-a, no CALL")" "$(median "$table" "cobcrun, $subs first CALLs")" \
    "$(median "$table" "cobcrun, no CALL")")"
echo
calls=1000000
[ "$rounds" -lt 20 ] && calls=10000
echo "$calls repeated CALLs of one subprogram:"
config CALLREP
table=$("$paired" "$rounds" "$warmup" \
    "cobcrun, no CALL: cobcrun CALLREP 0 literal -" \
    "cobcrun, CALL literal: cobcrun CALLREP $calls literal -" \
    "cobcrun, CALL identifier: cobcrun CALLREP $calls id -" \
    "launcher-a, no CALL: ./launcher-a 0 literal APP.LBR" \
    "launcher-a, CALL literal: ./launcher-a $calls literal APP.LBR" \
    "launcher-a, CALL identifier: ./launcher-a $calls id APP.LBR")
echo "$table"
for how in literal identifier; do
    echo "CALL $how, launcher-a / cobcrun: $(ratio "$(median "$table" "launcher-a, CALL $how")" \
        "$(median "$table" "launcher-a, no CALL")" "$(median "$table" "cobcrun, CALL $how")" \
        "$(median "$table" "cobcrun, no CALL")")"
done
echo
echo "Loading a library and calling its first or its last member (launcher-a, whole run):"
config CALLONE
args=()
for entry in $libraries; do
    size=${entry%%:*} kb=${entry#*:}
    args+=("$size members of $kb KB, first: ./launcher-a $(library_of "$size" "$kb") SUB0001"
           "$size members of $kb KB, last: ./launcher-a $(library_of "$size" "$kb") SUB0002")
done
"$paired" "$rounds" "$warmup" "${args[@]}"
