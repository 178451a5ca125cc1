#!/usr/bin/env bash
# Where the files are: a launch of the packaged layout (COBLIB.DLE in the
# fourth PATH folder, behind /usr/bin, the tools library in its data folder)
# against the same launch with everything in the current folder; and the
# packaged layout's launch from an application folder of 10,000 programs
# against one of 10; the same with the program named in another case than
# its file's (program=benchmod for BENCHMOD.GNT); and a configuration of
# 10,000 lines, the tag last, against one of 10. Medians of interleaved runs
# and their ratios.
#   bash bench/layouts.sh [BUILD_DIR [ROUNDS [WARMUP]]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/normal}
rounds=${2:-300}
warmup=${3:-20}
bin=$(realpath "$build/bin")
apps=$(realpath "$build/bench/apps")
paired=$(realpath "$build/bench/paired")
args="hello world"
# The member cache of these runs, not the user's own.
export XDG_CACHE_HOME=${XDG_CACHE_HOME:-$(realpath -m "$build/bench/cache")}
mkdir -p "$XDG_CACHE_HOME"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Two small folders ahead of /usr/bin, as a user's own and a tool's are.
for folder in first second; do
    mkdir -p "$work/$folder"
    for i in 1 2 3 4 5; do : >"$work/$folder/tool$i"; done
done
# An application folder: its configuration and program, and programs besides
# up to the count asked for.
app() {
    local dir=$work/app$1
    mkdir -p "$dir"
    cp "$apps/module/ZIZERAZ.CFG" "$apps/module/BENCHMOD.GNT" "$dir/"
    local i
    for ((i = 2; i < $1; i++)); do : >"$dir/PROG$i.GNT"; done
}
app 10
app 10000
# The same folders, the program named in another case than its file's.
variant() {
    local dir=$work/variant$1
    cp -r "$work/app$1" "$dir"
    printf '[OAK]\nprogram=benchmod\n' >"$dir/ZIZERAZ.CFG"
}
variant 10
variant 10000
# Configurations of 10 and of 10,000 lines, the tag's section last: sections
# of four lines (header, program, library, comment) ahead of it.
config() {
    local dir=$work/config$1
    mkdir -p "$dir"
    cp "$apps/module/BENCHMOD.GNT" "$dir/"
    awk -v lines="$1" 'BEGIN {
        for (i = 0; n < lines - 2; i++) {
            split(sprintf("[APP%d]\nprogram=PROG%d\nlibrary=LIB%d.LBR\n; the application number %d", i, i, i, i), l, "\n")
            for (j = 1; j <= 4 && n < lines - 2; j++) { print l[j]; n++ }
        }
        print "[OAK]"; print "program=BENCHMOD.GNT"
    }' >"$dir/ZIZERAZ.CFG"
}
config 10
config 10000
packaged_path="$work/first:$work/second:/usr/bin:$bin"

echo "Layouts, C++ module BENCHMOD.GNT (PATH: two folders of 5 entries, /usr/bin of $(ls /usr/bin | wc -l), then COBLIB.DLE's):"
PATH="$packaged_path" "$paired" "$rounds" "$warmup" \
    "everything in the current folder: -C $apps/module ./launcher-a $args" \
    "packaged layout: -C $work/app10 $bin/launcher-a $args"
echo
PATH="$packaged_path" "$paired" "$rounds" "$warmup" \
    "packaged layout, folder of 10 files: -C $work/app10 $bin/launcher-a $args" \
    "packaged layout, folder of 10,000 files: -C $work/app10000 $bin/launcher-a $args"
echo
PATH="$packaged_path" "$paired" "$rounds" "$warmup" \
    "program=benchmod, folder of 10 files: -C $work/variant10 $bin/launcher-a $args" \
    "program=benchmod, folder of 10,000 files: -C $work/variant10000 $bin/launcher-a $args"
echo
PATH="$packaged_path" "$paired" "$rounds" "$warmup" \
    "configuration of 10 lines: -C $work/config10 $bin/launcher-a $args" \
    "configuration of 10,000 lines: -C $work/config10000 $bin/launcher-a $args"
