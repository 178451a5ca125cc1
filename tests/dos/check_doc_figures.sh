#!/usr/bin/env bash
# Checks the figures docs/dos.md gives against the DOS build: file sizes,
# resident memory, the run-time's stack, the memory the scenarios measure;
# and that the DOS sample folders' configuration files are DOS text.
#   check_doc_figures.sh DOS_FILES_DIR SOURCE_DIR
set -euo pipefail
dos=$1 source=$2
doc=$source/docs/dos.md
# The prose as one line: a figure may sit across a line break.
text=$(tr '\n' ' ' <"$doc" | tr -s ' ')
status=0

size() { stat -c %s "$dos/$1"; }
symbol() { echo $((16#$(nm "$dos/objects/$1.elf" | awk -v name="$2" '$3 == name { print $1 }'))); }
paragraphs() { echo $(((($1) + 15) / 16 * 16)); }
# The first number after the text matching the extended regular expression $1.
doc_figure() { grep -oE "$1[0-9]+" <<<"$text" | head -n 1 | grep -oE '[0-9]+$' || true; }
check() {
    if [ "$2" != "$3" ]; then
        echo "docs/dos.md: $1: says ${2:-nothing}, the build gives $3" >&2
        status=1
    fi
}

[ "$(size LAUNCHA.EXE)" = "$(size LAUNCHB.EXE)" ] ||
    echo "LAUNCHA.EXE and LAUNCHB.EXE differ in size: the table says one size for both" >&2
check "the launchers' size" "$(doc_figure '\| the launchers \| ')" "$(size LAUNCHA.EXE)"
check "COBLIB.DLE's size" "$(doc_figure '\| the DOS run-time \| ')" "$(size COBLIB.DLE)"
check "INITAPP.GNT's size" "$(doc_figure '`INITAPP.GNT` \(')" "$(size INITAPP.GNT)"
check "PARMREAD.GNT's size" "$(doc_figure '`PARMREAD.GNT` \(')" "$(size PARMREAD.GNT)"
check "RURERORO.LBR's size" "$(doc_figure 'as DOS modules \| ')" "$(size RURERORO.LBR)"
check "LBR.EXE's size" "$(doc_figure 'changes libraries \(\[below\]\(#libraries-on-dos-lbrexe\)\) \| ')" \
    "$(size LBR.EXE)"
# A COM-like image's block: the PSP, image, data and stack, up to stack_top.
check "the resident run-time" "$(doc_figure 'resident is the run-time \(')" \
    "$(paragraphs "$(symbol COBLIB_DLE stack_top)")"
check "the resident launcher run" "$(doc_figure 'the launcher run that started the program \(')" \
    "$(paragraphs "$(symbol LAUNCHA_EXE stack_top)")"
check "the first launcher's resident part" "$(doc_figure 'the first launcher \(')" \
    "$(paragraphs "$(symbol LAUNCHA_EXE resident_end)")"
check "the run-time's part kept for a hooked INT 2Fh" "$(doc_figure 'alone, and ')" \
    "$(paragraphs "$(symbol COBLIB_DLE resident_end)")"
stack=$(grep -oE 'STACK [0-9]+\)' "$source/runtime/dos/CMakeLists.txt" | grep -oE '[0-9]+' || echo 0)
check "the run-time's stack" "$(doc_figure "run-time's one ")" "$((stack / 1024))"
check "the run-time's stack, with its memory" "$(doc_figure 'bytes, its ')" "$((stack / 1024))"
check "memory for a started program" "$(doc_figure 'started by the launcher could use ')" \
    "$(grep -oE 'after="LAUNCHA.EXE memory [0-9]+"' "$source/tests/dos/scenarios.sh" | grep -oE '[0-9]+' || true)"

for cfg in "$dos"/samples/*/ZIZERAZ.CFG; do
    if grep -qv $'\r$' "$cfg"; then
        echo "$cfg: a line without CR LF" >&2
        status=1
    fi
done
exit $status
