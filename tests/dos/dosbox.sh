# Sourced. run_in_dosbox DOS_FILES_DIR WORK_DIR: runs the scenario set up in
# WORK_DIR/app (scenarios.sh) under DOSBox; OUT.TXT, ERR.TXT and RC.TXT in
# the folder then hold its standard output, standard error and exit code.
run_in_dosbox() {
    local dos=$1 work=$2
    local app=$work/app
    local program
    case $launcher in
    a) program=LAUNCHA.EXE ;;
    b) program=LAUNCHB.EXE ;;
    *) program=$launcher ;;
    esac
    cp "$dos/RUNCASE.EXE" "$app/"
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
        printf 'RUNCASE %s %s\r\n' "$program" "$arguments"
        printf 'exit\r\n'
    } >"$app/RUN.BAT"
    printf '[cpu]\ncycles=max\n[autoexec]\n' >"$work/dosbox.conf"
    # HOME: DOSBox writes its own settings file there on a first run.
    HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 20 \
        dosbox -noconsole -conf "$work/dosbox.conf" \
        -c "mount c \"$app\"" -c "c:" -c "RUN.BAT" >"$work/dosbox.log" 2>&1 || {
        echo "DOSBox did not finish (exit $?)" >&2
        return 1
    }
    if [ ! -f "$app/RC.TXT" ]; then
        echo "no exit code recorded" >&2
        return 1
    fi
}
