# Sourced. run_in_dosbox DOS_FILES_DIR WORK_DIR: runs the scenario set up in
# WORK_DIR/app (scenarios.sh) under DOSBox; OUT.TXT, ERR.TXT and RC.TXT in
# the folder $results then hold its standard output, standard error and exit
# code. The app folder is drive C:, or with readonly=yes a CD-ROM drive D:
# beside a writable C: (WORK_DIR/rw, holding a folder TEMP).
run_in_dosbox() {
    local dos=$1 work=$2
    local app=$work/app
    local program
    case $launcher in
    a) program=LAUNCHA.EXE ;;
    b) program=LAUNCHB.EXE ;;
    *) program=$launcher ;;
    esac
    results=$app
    local mounts=(-c "mount c \"$app\"") start=C:
    if [ "$readonly" = yes ]; then
        results=$work/rw
        mkdir -p "$results/TEMP"
        mounts=(-c "mount c \"$results\"" -c "mount d \"$app\" -t cdrom")
        start=D:
    fi
    cp "$dos/RUNCASE.EXE" "$results/"
    {
        printf '@echo off\r\n'
        if [ -n "$path_dirs" ]; then
            local dirs=() dir
            for dir in $path_dirs; do dirs+=("C:\\$dir"); done
            # An empty entry after the first, which the search skips.
            local joined="${dirs[0]};"
            for dir in "${dirs[@]:1}"; do joined+=";$dir"; done
            printf 'set PATH=%s\r\n' "$joined"
        fi
        local setting
        for setting in $settings; do printf 'set %s\r\n' "$setting"; done
        printf '%s\r\n' "$start"
        printf 'C:\\RUNCASE %s %s\r\n' "$program" "$arguments"
        # DOSBox's ">>" loses bytes: each output goes to a file of its own.
        local line n=0
        while IFS= read -r line; do
            [ -n "$line" ] || continue
            n=$((n + 1))
            printf '%s >C:\\AFTER%d.TXT\r\n' "$line" "$n"
        done <<<"$after"
        printf 'exit\r\n'
    } >"$results/RUN.BAT"
    printf '[cpu]\ncycles=max\n[autoexec]\n' >"$work/dosbox.conf"
    # HOME: DOSBox writes its own settings file there on a first run.
    HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 20 \
        dosbox -noconsole -conf "$work/dosbox.conf" \
        "${mounts[@]}" -c "c:" -c "RUN.BAT" >"$work/dosbox.log" 2>&1 || {
        echo "DOSBox did not finish (exit $?)" >&2
        return 1
    }
    if [ ! -f "$results/RC.TXT" ]; then
        echo "no exit code recorded" >&2
        return 1
    fi
    local n=1
    while [ -f "$results/AFTER$n.TXT" ]; do
        cat "$results/AFTER$n.TXT" >>"$results/OUT.TXT"
        rm "$results/AFTER$n.TXT"
        n=$((n + 1))
    done
}
