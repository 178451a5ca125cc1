#!/usr/bin/env bash
# Runs one DOS scenario (scenarios.sh) under DOSBox in a folder of its own
# and compares its standard output, standard error and exit code with the
# expected ones.
#   run_case.sh DOS_FILES_DIR WORK_DIR CASE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scenarios.sh"
. "$here/dosbox.sh"
dos=$1
name=$3
work=$2/$name
samples=$dos/samples
modules=$dos

rm -rf "$work"
mkdir -p "$work/app"
app=$work/app
scenario "$name"
files_before=$( (cd "$app" && ls; for file in $made; do echo "$file"; done) | tr a-z A-Z | sort)
run_in_dosbox "$dos" "$work"
files_after=$(cd "$app" && ls | tr a-z A-Z | grep -vxE 'OUT.TXT|ERR.TXT|RC.TXT|VEC.TXT|RUN.BAT|RUNCASE.EXE' | sort)

status=0
for temp in "$app/TEMP" "$work/rw/TEMP"; do
    if [ -d "$temp" ] && [ -n "$(ls -A "$temp")" ]; then
        echo "files left in the temporary folder: $(ls -A "$temp")" >&2
        status=1
    fi
done
rc=$(tr -d '\r\n' <"$results/RC.TXT")
if [ "$rc" != "$expected_rc" ]; then
    echo "exit code: expected $expected_rc, got $rc" >&2
    status=1
fi
if ! cmp -s "$results/ERR.TXT" <(printf '%s' "$expected_err"); then
    echo "standard error differs:" >&2
    od -c "$results/ERR.TXT" >&2
    status=1
fi
files_before=$(grep -vxE 'RUN.BAT|RUNCASE.EXE' <<<"$files_before" || true)
if [ "$files_before" != "$files_after" ]; then
    echo "the run left the folder changed:" >&2
    diff <(echo "$files_before") <(echo "$files_after") >&2 || true
    status=1
fi
vectors=$({ tr -d '\r' <"$results/VEC.TXT" || true; } | tr '\n' ' ' | sed 's/ $//')
if [ "$vectors" != "$expected_vectors" ]; then
    echo "interrupt vectors left changed: ${vectors:-none}, expected ${expected_vectors:-none}" >&2
    status=1
fi
if ! cmp -s "$results/OUT.TXT" "$here/expected/$name.out"; then
    echo "standard output differs from expected/$name.out:" >&2
    diff <(cat -A "$here/expected/$name.out") <(cat -A "$results/OUT.TXT") >&2 || true
    status=1
fi
if [ -n "$host_check" ] &&
    ! cmp -s <(cd "$app" && eval "$host_check" 2>&1) "$here/expected/$name.host"; then
    echo "on the host, $host_check gives what expected/$name.host does not:" >&2
    diff "$here/expected/$name.host" <(cd "$app" && eval "$host_check" 2>&1) >&2 || true
    status=1
fi
exit $status
