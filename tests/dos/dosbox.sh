# Sourced. run_in_dosbox DOS_FILES_DIR WORK_DIR: runs the scenario set up in
# WORK_DIR/app (scenarios.sh) under DOSBox; OUT.TXT, ERR.TXT and RC.TXT in
# the folder $results then hold its standard output, standard error and exit
# code. The app folder is drive C:, or with readonly=yes a CD-ROM drive D:
# beside a writable C: (WORK_DIR/rw, holding a folder TEMP). With
# floppy=yes an empty 360 KB diskette is drive A:, which a disk can fill.

# An empty FAT12 diskette image of 360 KB: boot sector, two FATs of two
# sectors, 112 root entries; 354 free clusters of 1 KB.
empty_floppy() {
    head -c 368640 /dev/zero >"$1"
    printf '\xEB\x3C\x90MSDOS5.0\x00\x02\x02\x01\x00\x02\x70\x00\xD0\x02\xFD\x02\x00\x09\x00\x02\x00' |
        dd of="$1" conv=notrunc status=none
    printf '\x55\xAA' | dd of="$1" bs=1 seek=510 conv=notrunc status=none
    printf '\xFD\xFF\xFF' | dd of="$1" bs=512 seek=1 conv=notrunc status=none
    printf '\xFD\xFF\xFF' | dd of="$1" bs=512 seek=3 conv=notrunc status=none
}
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
    if [ "$floppy" = yes ]; then
        empty_floppy "$work/A.IMG"
        mounts+=(-c "imgmount a \"$work/A.IMG\" -t floppy")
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
        local line
        while IFS= read -r line; do
            [ -z "$line" ] || printf '%s >NUL\r\n' "$line"
        done <<<"$before"
        printf 'C:\\RUNCASE %s %s\r\n' "$program" "$arguments"
        # DOSBox's ">>" loses bytes: each output goes to a file of its own.
        local n=0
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
