#!/usr/bin/env bash
# Runs the scenarios both builds can express with the DOS build under DOSBox
# and with the Linux build, and compares their console transcripts, line
# ends aside, and their exit codes.
#   compare_linux.sh DOS_FILES_DIR LINUX_SAMPLES_DIR LINUX_MODULES_DIR WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scenarios.sh"
. "$here/dosbox.sh"
dos=$1 linux_samples=$2 linux_modules=$3 work=$4

mapfile -t all < <(scenario_names)

run_dos() {
    samples=$dos/samples modules=$dos
    rm -rf "$work/dos/$1"
    mkdir -p "$work/dos/$1/app"
    app=$work/dos/$1/app
    scenario "$1"
    if [ "$linux" = no ]; then
        touch "$work/dos/$1/dos-only"
        return 0
    fi
    run_in_dosbox "$dos" "$work/dos/$1"
    if [ "$linux_reason" = yes ]; then sed -i '2,$d' "$app/ERR.TXT"; fi
}

run_linux() {
    samples=$linux_samples modules=$linux_modules
    rm -rf "$work/linux/$1"
    mkdir -p "$work/linux/$1/app"
    app=$work/linux/$1/app
    scenario "$1"
    local entries=() dir path=""
    for dir in $path_dirs; do entries+=("$app/$dir"); done
    # An empty entry after the first, as on DOS.
    if [ ${#entries[@]} -gt 0 ]; then
        path="${entries[0]}:"
        for dir in "${entries[@]:1}"; do path+=":$dir"; done
    fi
    # Word splitting of the arguments, as DOS splits its command tail.
    # shellcheck disable=SC2086
    local rc=0
    (cd "$app" && env PATH="$path" "./launcher-$launcher" $arguments >OUT.TXT 2>ERR.TXT) || rc=$?
    if [ "$linux_reason" = yes ]; then sed -i '2,$d' "$app/ERR.TXT"; fi
    # Where the Linux run-time looked for a file names its own paths; the
    # DOS one does not say it.
    sed -i -e '/^coblib: no configuration file /d' -e '/^coblib: start ".*" not found; tried /d' "$app/ERR.TXT"
    echo "$rc" >"$app/RC.TXT"
}

pids=()
for name in "${all[@]}"; do
    run_dos "$name" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
cases=()
for name in "${all[@]}"; do
    [ -e "$work/dos/$name/dos-only" ] || cases+=("$name")
done
for name in "${cases[@]}"; do run_linux "$name"; done

status=0
for name in "${cases[@]}"; do
    for stream in OUT ERR RC; do
        if ! diff <(sed 's/\r$//' "$work/dos/$name/app/$stream.TXT") \
                  <(sed 's/\r$//' "$work/linux/$name/app/$stream.TXT") >"$work/$name.$stream.diff"; then
            echo "$name: $stream differs between DOS (<) and Linux (>):" >&2
            cat "$work/$name.$stream.diff" >&2
            status=1
        fi
    done
done
exit $status
