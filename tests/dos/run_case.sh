#!/usr/bin/env bash
# Runs one DOS scenario under DOSBox in a folder of its own and compares its
# standard output, standard error and exit code with the expected ones.
#   run_case.sh DOS_FILES_DIR WORK_DIR CASE
set -euo pipefail
dos=$1
work=$2/$3
name=$3
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
mkdir -p "$work/app"
app=$work/app

# The ZIZERAZ sample folder, as the build lays it out.
zizeraz() { cp "$dos"/samples/zizeraz/* "$app"/; }
larkspur() { cp "$dos"/samples/larkspur/* "$app"/; }
# A tools library holding only the given members.
tools_library() {
    rm -f "$app/RURERORO.LBR"
    (cd "$dos" && ar rc "$app/RURERORO.LBR" "$@")
}
config() { printf '%s\r\n' "$@" >"$app/ZIZERAZ.CFG"; }

command=
path_setting=
expected_rc=0
expected_err=
case $name in
success)
    zizeraz
    command="LAUNCHA.EXE one  two" ;;
success_traced)
    zizeraz
    command="LAUNCHA.EXE /+T one two" ;;
switch_alone)
    zizeraz
    command="LAUNCHA.EXE /+t" ;;
launcher_b)
    larkspur
    command="LAUNCHB.EXE /+T lark" ;;
tag_not_recognised)
    zizeraz
    config "[ELM]" "program=OAKMAIN"
    command="LAUNCHA.EXE /+T x" ;;
config_missing)
    zizeraz
    rm "$app/ZIZERAZ.CFG"
    command="LAUNCHA.EXE /+T x" ;;
parmread_missing)
    zizeraz
    tools_library INITAPP.GNT
    command="LAUNCHA.EXE /+T x" ;;
initapp_missing)
    zizeraz
    tools_library PARMREAD.GNT
    command="LAUNCHA.EXE /+T x" ;;
tools_library_missing)
    zizeraz
    rm "$app/RURERORO.LBR"
    command="LAUNCHA.EXE /+T x" ;;
program_in_tools_library)
    zizeraz
    mv "$app/OAKMAIN.GNT" "$work/"
    tools_library INITAPP.GNT PARMREAD.GNT
    (cd "$work" && ar r "$app/RURERORO.LBR" OAKMAIN.GNT 2>/dev/null)
    command="LAUNCHA.EXE /+T y" ;;
library_without_program)
    zizeraz
    rm "$app/ZIZERAZ.CFG" "$app/ZIZERAZ.LBR"
    (cd "$dos" && ar rc "$app/ZIZERAZ.LBR" EXITCODE.GNT)
    command="LAUNCHA.EXE /+T w" ;;
started_program_status)
    zizeraz
    cp "$dos/EXITCODE.GNT" "$app/"
    config "[OAK]" "program=EXITCODE"
    expected_rc=7
    command="LAUNCHA.EXE 7" ;;
started_program_status_above_255)
    zizeraz
    cp "$dos/EXITCODE.GNT" "$app/"
    config "[OAK]" "program=EXITCODE"
    expected_rc=255
    command="LAUNCHA.EXE 300" ;;
fallback_int)
    zizeraz
    rm "$app/ZIZERAZ.CFG" "$app/ZIZERAZ.LBR"
    command="LAUNCHA.EXE /+T z" ;;
nothing_started)
    zizeraz
    rm "$app/ZIZERAZ.CFG" "$app/ZIZERAZ.LBR" "$app/ZIZERAZ.INT"
    expected_rc=255
    command="LAUNCHA.EXE" ;;
nothing_started_traced)
    zizeraz
    rm "$app/ZIZERAZ.CFG" "$app/ZIZERAZ.LBR" "$app/ZIZERAZ.INT"
    expected_rc=255
    command="LAUNCHA.EXE /+T" ;;
runtime_on_path)
    zizeraz
    mkdir -p "$app/RT" "$app/EMPTY/COBLIB.DLE"
    mv "$app/COBLIB.DLE" "$app/RT/"
    path_setting='C:\NONE;;C:\EMPTY;C:\RT'
    command="LAUNCHA.EXE via path" ;;
no_runtime)
    zizeraz
    rm "$app/COBLIB.DLE"
    mkdir "$app/EMPTY"
    path_setting='C:\EMPTY'
    expected_rc=4
    expected_err=$'Cobol run time library not installed\r\n'
    command="LAUNCHA.EXE /+T x" ;;
*)
    echo "unknown case $name" >&2
    exit 2 ;;
esac

cp "$dos/RUNCASE.EXE" "$app/"
{
    printf '@echo off\r\n'
    [ -n "$path_setting" ] && printf 'set PATH=%s\r\n' "$path_setting"
    printf 'RUNCASE %s\r\n' "$command"
    printf 'exit\r\n'
} >"$app/RUN.BAT"
printf '[cpu]\ncycles=max\n[autoexec]\n' >"$work/dosbox.conf"

SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 30 \
    dosbox -noconsole -conf "$work/dosbox.conf" \
    -c "mount c \"$app\"" -c "c:" -c "RUN.BAT" >"$work/dosbox.log" 2>&1 || {
    echo "DOSBox did not finish (exit $?)" >&2
    exit 1
}

status=0
if [ ! -f "$app/RC.TXT" ]; then
    echo "no exit code recorded" >&2
    exit 1
fi
rc=$(tr -d '\r\n' <"$app/RC.TXT")
if [ "$rc" != "$expected_rc" ]; then
    echo "exit code: expected $expected_rc, got $rc" >&2
    status=1
fi
if ! cmp -s "$app/ERR.TXT" <(printf '%s' "$expected_err"); then
    echo "standard error differs:" >&2
    od -c "$app/ERR.TXT" >&2
    status=1
fi
if ! cmp -s "$app/OUT.TXT" "$here/expected/$name.out"; then
    echo "standard output differs from expected/$name.out:" >&2
    diff <(cat -A "$here/expected/$name.out") <(cat -A "$app/OUT.TXT") >&2 || true
    status=1
fi
exit $status
