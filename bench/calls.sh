#!/usr/bin/env bash
# COBOL CALL benchmarks, run by bench/run.sh: the run-time's resolution of a
# COBOL program's CALLs against libcob's own, in interleaved rounds.
#   bash bench/calls.sh BUILD ROUNDS WARMUP
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1 rounds=$2 warmup=$3
paired=$(realpath "$build/bench/paired")
# 2,000 subprograms: the first CALLs of them all, and CALLs with up to as many loaded.
subs=2000
[ "$rounds" -lt 20 ] && subs=20
work=$(realpath -m "$build/bench/calls")
mkdir -p "$work/src" "$work/launcher" "$work/members" "$work/filler"
# The member cache of these runs, not the user's own.
export XDG_CACHE_HOME=${XDG_CACHE_HOME:-$(realpath -m "$build/bench/cache")}
mkdir -p "$XDG_CACHE_HOME"

# The programs, compiled once: the callers and SUB0001 to SUBnnnn.
for program in callmany callrep callone; do
    name=$(echo "$program" | tr a-z A-Z)
    [ "$work/launcher/$name.GNT" -nt "bench/calls/$program.cob" ] ||
        cobc -m -o "$work/launcher/$name.GNT" "bench/calls/$program.cob"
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
# The ratio of the command labelled "launcher-a, $2" to "cobcrun, $2" in the
# table $1, each less its "..., $3".
ratio_of() {
    ratio "$(median "$1" "launcher-a, $2")" "$(median "$1" "launcher-a, $3")" \
        "$(median "$1" "cobcrun, $2")" "$(median "$1" "cobcrun, $3")"
}
echo "$calls repeated CALLs of one subprogram, and as many CALLs each followed by a CANCEL:"
config CALLREP
table=$("$paired" "$rounds" "$warmup" \
    "cobcrun, no CALL: cobcrun CALLREP 0 literal -" \
    "cobcrun, CALL literal: cobcrun CALLREP $calls literal -" \
    "cobcrun, CALL identifier: cobcrun CALLREP $calls id -" \
    "cobcrun, CALL and CANCEL literal: cobcrun CALLREP $calls cancel -" \
    "cobcrun, CALL and CANCEL identifier: cobcrun CALLREP $calls cancel-id -" \
    "launcher-a, no CALL: ./launcher-a 0 literal APP.LBR" \
    "launcher-a, CALL literal: ./launcher-a $calls literal APP.LBR" \
    "launcher-a, CALL identifier: ./launcher-a $calls id APP.LBR" \
    "launcher-a, CALL and CANCEL literal: ./launcher-a $calls cancel APP.LBR" \
    "launcher-a, CALL and CANCEL identifier: ./launcher-a $calls cancel-id APP.LBR")
echo "$table"
for how in literal identifier "and CANCEL literal" "and CANCEL identifier"; do
    echo "CALL $how, launcher-a / cobcrun: $(ratio_of "$table" "CALL $how" "no CALL")"
done
echo

# Names libcob answers: CBL_TOUPPER from a folder of 9 files and from one of
# 10,000, and SUB0001 where only SUB0001.so is (no library loaded).
for folder in sys9 sys10000 soonly; do
    mkdir -p "$folder"
    cp launcher-a COBLIB.DLE RURERORO.LBR CALLREP.GNT CALLREP.so "$folder/"
    printf '[OAK]\nprogram=CALLREP\n' > "$folder/ZIZERAZ.CFG"
done
cp SUB0001.so soonly/
for i in 1 2 3; do : > "sys9/FILLER$i.DAT"; done
[ -f sys10000/F09994.DAT ] || (cd sys10000 && seq -f F%05g.DAT 1 9994 | xargs touch)
echo "$calls repeated CALL identifier of a name libcob answers:"
args=()
for folder in sys9 sys10000 soonly; do
    how=system
    [ "$folder" = soonly ] && how=id
    args+=("cobcrun, $folder, no CALL: -C $folder cobcrun CALLREP 0 $how -"
           "cobcrun, $folder, CALL: -C $folder cobcrun CALLREP $calls $how -"
           "launcher-a, $folder, no CALL: -C $folder ./launcher-a 0 $how -"
           "launcher-a, $folder, CALL: -C $folder ./launcher-a $calls $how -")
done
table=$("$paired" "$rounds" "$warmup" "${args[@]}")
echo "$table"
echo "CBL_TOUPPER, folder of 9 files, launcher-a / cobcrun: $(ratio_of "$table" "sys9, CALL" "sys9, no CALL")"
echo "CBL_TOUPPER, folder of 10,000 files, launcher-a / cobcrun: $(ratio_of "$table" "sys10000, CALL" "sys10000, no CALL")"
echo "SUB0001.so, launcher-a / cobcrun: $(ratio_of "$table" "soonly, CALL" "soonly, no CALL")"
echo

# Each run CALLs that many modules first: a tenth of the rounds, at least 5.
loaded_rounds=$((rounds / 10))
[ "$loaded_rounds" -lt 5 ] && loaded_rounds=$((rounds < 5 ? rounds : 5))
echo "$calls repeated CALL identifier of the module loaded last, with that many loaded before ($loaded_rounds rounds):"
config CALLREP
args=()
loads=()
for n in 10 100 1000 2000; do
    [ "$n" -le "$subs" ] && loads+=("$n")
done
for n in "${loads[@]}"; do
    args+=("cobcrun, $n loaded, no CALL: cobcrun CALLREP 0 id - $n"
           "cobcrun, $n loaded, CALL: cobcrun CALLREP $calls id - $n"
           "launcher-a, $n loaded, no CALL: ./launcher-a 0 id APP.LBR $n"
           "launcher-a, $n loaded, CALL: ./launcher-a $calls id APP.LBR $n")
done
table=$("$paired" "$loaded_rounds" 1 "${args[@]}")
echo "$table"
for n in "${loads[@]}"; do
    echo "$n modules loaded, launcher-a / cobcrun: $(ratio_of "$table" "$n loaded, CALL" "$n loaded, no CALL")"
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
