# The end-to-end scenarios, for the DOS build and for the Linux build alike,
# one function `case_NAME` each. Sourced. `scenario NAME` fills the folder
# $app from the sample folders under $samples and the tools modules in
# $modules, and sets:
#   launcher       a or b, or the name of another program to run
#   arguments      the launcher's command line
#   expected_rc    its exit code
#   expected_err   its standard error
#   path_dirs      PATH, as folders of $app (DOS-style names), or empty
#   linux          no when the case is not run against the Linux build
#   linux_reason   yes when both builds say why on a second line of standard
#                  error, after the line both write, each in its own words
#   settings       NAME=VALUE words set in the DOS environment first
#   readonly       yes: the folder is a read-only drive (see dosbox.sh)
#   floppy         yes: an empty diskette is drive A: (see dosbox.sh)
#   before         DOS commands, a line each, run before the launcher, their
#                  output discarded
#   after          DOS commands, a line each, run after the launcher, their
#                  output added to the launcher's
#   made           the files the run is to leave in the folder
#   host_check     a command run on the host in the folder afterwards, its
#                  output to match expected/NAME.host
#   expected_vectors  the interrupt vectors the run leaves changed, as listed

# A tools library holding only the given members.
tools_library() {
    rm -f "$app/RURERORO.LBR"
    (cd "$modules" && ar rc "$app/RURERORO.LBR" "$@")
}
config() { printf '%s\r\n' "$@" >"$app/ZIZERAZ.CFG"; }
use_sample() {
    rm -rf "${app:?}"/*
    cp "$samples/$1"/* "$app"/
}

# The names of all scenarios.
scenario_names() { declare -F | sed -n 's/^declare -f case_//p'; }

scenario() {
    launcher=a
    arguments=
    expected_rc=0
    expected_err=
    path_dirs=
    linux=yes
    linux_reason=
    settings=
    readonly=
    after=
    before=
    floppy=
    made=
    host_check=
    expected_vectors=
    if ! declare -F "case_$1" >/dev/null; then
        echo "unknown case $1" >&2
        return 2
    fi
    use_sample zizeraz
    "case_$1"
}

case_success() {
    arguments="one  two"
}

case_success_traced() {
    arguments="/+T one two"
}

case_switch_alone() {
    arguments="/+t"
}

case_launcher_b() {
    use_sample larkspur
    launcher=b
    arguments="/+T lark"
}

case_tag_not_recognised() {
    config "[ELM]" "program=OAKMAIN"
    expected_err=$'coblib: no program for the tag OAK in ZIZERAZ.CFG: no section for the tag\r\n'
    arguments="/+T x"
}

case_program_name_with_a_comment() {
    # A comment is a line of its own: the blank after the name spoils it.
    config "[OAK]" "program=OAKMAIN ; the main program"
    expected_err=$'coblib: no program for the tag OAK in ZIZERAZ.CFG: line 2: program name holds a blank at column 16\r\n'
    arguments="/+T x"
}

case_config_missing() {
    rm "$app/ZIZERAZ.CFG"
    arguments="/+T x"
}

case_config_over_32_kb() {
    { for _ in $(seq 1100); do printf '; %027d\r\n' 0; done
      printf '[OAK]\r\nprogram=OAKMAIN\r\n'; } >"$app/ZIZERAZ.CFG"
    arguments="/+T big"
}

case_config_with_1_mib_lines() {
    { head -c 1048576 /dev/zero | tr '\0' x; printf '\n;'
      head -c 1048576 /dev/zero | tr '\0' ';'; printf '\n[OAK]\nprogram=OAKMAIN\n'; } >"$app/ZIZERAZ.CFG"
    arguments="/+T long lines"
}

case_parmread_missing() {
    tools_library INITAPP.GNT
    arguments="/+T x"
}

case_initapp_missing() {
    tools_library PARMREAD.GNT
    arguments="/+T x"
}

case_tools_library_missing() {
    rm "$app/RURERORO.LBR"
    arguments="/+T x"
}

case_program_in_tools_library() {
    tools_library INITAPP.GNT PARMREAD.GNT
    (cd "$app" && ar r RURERORO.LBR OAKMAIN.GNT 2>/dev/null && rm OAKMAIN.GNT)
    arguments="/+T y"
}

case_library_without_program() {
    rm "$app/ZIZERAZ.CFG" "$app/ZIZERAZ.LBR"
    (cd "$modules" && ar rc "$app/ZIZERAZ.LBR" INITAPP.GNT)
    arguments="/+T w"
}

case_started_program_status() {
    linux=no
    cp "$modules/EXITCODE.GNT" "$app/"
    config "[OAK]" "program=EXITCODE"
    expected_rc=7
    arguments="7"
}

case_started_program_status_above_255() {
    linux=no
    cp "$modules/EXITCODE.GNT" "$app/"
    config "[OAK]" "program=EXITCODE"
    expected_rc=255
    arguments="300"
}

case_invalid_opcode() {
    linux=no
    cp "$modules/BADOP.GNT" "$app/"
    config "[OAK]" "program=BADOP"
    expected_rc=255
    expected_err=$'Invalid opcode: program ended\r\n'
    arguments="x"
}

case_corrupt_library() {
    rm "$app/ZIZERAZ.CFG"
    printf 'not an archive\r\n' >"$app/ZIZERAZ.LBR"
    expected_err=$'coblib: corrupt library ZIZERAZ.LBR: archive magic "not an a" at offset 0: not "!<arch>\\n"\r\n'
    arguments="/+T c"
}

case_initial_program_not_a_module() {
    printf 'not a program\r\n' >"$app/OAKMAIN.GNT"
    # Nothing started and INITAPP gave back 0.
    expected_rc=1
    expected_err=$'coblib: cannot load OAKMAIN.GNT: neither a module nor an executable\r\n'
    arguments="/+T n"
}

case_initapp_is_an_executable() {
    linux=no
    mkdir "$app/../members"
    cp "$app/ZIZERAZ.INT" "$app/../members/INITAPP.GNT"
    (cd "$app/../members" && ar rc "$app/RURERORO.LBR.NEW" INITAPP.GNT)
    (cd "$modules" && ar r "$app/RURERORO.LBR.NEW" PARMREAD.GNT 2>/dev/null)
    mv "$app/RURERORO.LBR.NEW" "$app/RURERORO.LBR"
    expected_err=$'coblib: cannot call INITAPP.GNT: an executable can only be started\r\n'
    arguments="/+T e"
}

case_executable_from_library() { executable_member; }

case_fallback_int() {
    rm "$app/ZIZERAZ.CFG" "$app/ZIZERAZ.LBR"
    arguments="/+T z"
}

case_nothing_started() {
    rm "$app/ZIZERAZ.CFG" "$app/ZIZERAZ.LBR" "$app/ZIZERAZ.INT"
    # The value of the failed application library load.
    expected_rc=254
    arguments=""
}

case_nothing_started_traced() {
    rm "$app/ZIZERAZ.CFG" "$app/ZIZERAZ.LBR" "$app/ZIZERAZ.INT"
    # The value of the failed application library load.
    expected_rc=254
    arguments="/+T"
}

case_runtime_on_path() {
    # A directory named like the run-time is no run-time.
    mkdir -p "$app/RT" "$app/EMPTY/COBLIB.DLE"
    mv "$app/COBLIB.DLE" "$app/RT/"
    path_dirs="NONE  EMPTY RT"
    arguments="via path"
}

case_tools_library_beside_the_runtime() {
    # Installed once in a PATH folder, for every application folder.
    mkdir "$app/RT"
    mv "$app/COBLIB.DLE" "$app/RURERORO.LBR" "$app/RT/"
    path_dirs="RT"
    arguments="/+T shared"
    # On Linux the run-time's own folder is ../lib/launcher from it.
    linux=no
}

case_program_beside_the_runtime() {
    # The tools library of the folder, the initial program beside the run-time.
    mkdir "$app/RT"
    mv "$app/COBLIB.DLE" "$app/OAKMAIN.GNT" "$app/RT/"
    path_dirs="RT"
    arguments="/+T shared"
    linux=no
}

case_folder_before_the_runtimes_folder() {
    # ZIZERAZ.INT here comes before a ZIZERAZ.GNT beside the run-time.
    mkdir "$app/RT"
    mv "$app/COBLIB.DLE" "$app/RT/"
    cp "$app/OAKMAIN.GNT" "$app/RT/ZIZERAZ.GNT"
    config "[OAK]" "program=ZIZERAZ"
    path_dirs="RT"
    arguments="/+T here"
    linux=no
}

case_no_runtime() {
    rm "$app/COBLIB.DLE"
    mkdir "$app/EMPTY"
    path_dirs="EMPTY"
    expected_rc=4
    expected_err=$'Cobol run time library not installed\r\n'
    arguments="/+T x"
}

# A run-time refused: the line DOS programs know, then the file and why.
# Against Linux only the first line counts (linux_reason).
refused_runtime() {
    linux_reason=yes
    expected_rc=4
    expected_err=$'Cobol run time library not installed\r\ncoblib: cannot load '"$1"$'\r\n'
}

case_runtime_not_loadable() {
    printf 'not a program\r\n' >"$app/COBLIB.DLE"
    refused_runtime 'COBLIB.DLE: not a DOS executable'
    arguments="x"
}

case_damaged_runtime_first_on_path() {
    mkdir "$app/BAD" "$app/RT"
    mv "$app/COBLIB.DLE" "$app/RT/"
    head -c 1000 "$app/RT/COBLIB.DLE" >"$app/BAD/COBLIB.DLE"
    path_dirs="BAD RT"
    refused_runtime "C:\\BAD\\COBLIB.DLE: cut short or padded: its header gives $(stat -c %s "$app/RT/COBLIB.DLE") bytes, the file holds 1000"
    arguments="/+T x"
    linux=no
}

# PROBE.EXE started for the tag OAK, with the launcher-b and the LARKSPUR
# program beside it, so that it can run launcher-b as a menu program would.
menu_folder() {
    cp "$modules/PROBE.EXE" "$samples/larkspur/LAUNCHB.EXE" "$samples/larkspur/LARKMAIN.GNT" "$app"/
    config "[OAK]" "program=PROBE.EXE" "[LARKSPUR]" "program=LARKMAIN"
    linux=no
}

case_nested_launcher_own_arguments() {
    menu_folder
    arguments="run LAUNCHB.EXE /+T inner text"
}

case_nested_launchers_start_one_module() {
    # The second run must load the module afresh: the first one's block is
    # gone, and what was there is overwritten in between.
    menu_folder
    arguments="run LAUNCHB.EXE one;PROBE.EXE scribble;LAUNCHB.EXE two"
}

# A damaged run-time is never run: its header's sizes, its length and its
# signature must all be sound.
cut_runtime() {
    local whole
    whole=$(stat -c %s "$app/COBLIB.DLE")
    head -c "$1" "$app/COBLIB.DLE" >"$app/COBLIB.NEW"
    mv "$app/COBLIB.NEW" "$app/COBLIB.DLE"
    if [ "$1" -lt 36 ]; then
        refused_runtime "COBLIB.DLE: ${2:-too short for a run-time}"
    else
        refused_runtime "COBLIB.DLE: cut short or padded: its header gives $whole bytes, the file holds $1"
    fi
    arguments="/+T x"
}
case_runtime_cut_to_32_bytes() { cut_runtime 32; }
case_runtime_cut_to_1000_bytes() { cut_runtime 1000; }
case_runtime_cut_to_9000_bytes() { cut_runtime 9000; }
case_runtime_cut_by_one_byte() { cut_runtime $(($(stat -c %s "$app/COBLIB.DLE") - 1)); }
case_runtime_mz_and_junk() {
    printf 'MZjunk' >"$app/COBLIB.DLE"
    cut_runtime 6
}

case_runtime_with_a_foreign_image() {
    # A whole MZ file, its image not the run-time's.
    cp "$app/LAUNCHA.EXE" "$app/COBLIB.DLE"
    refused_runtime 'COBLIB.DLE: not a run-time'
    arguments="x"
    linux=no
}

case_runtime_started_directly() {
    launcher=COBLIB.DLE
    arguments="x"
    expected_rc=4
    expected_err=$'coblib: not started by a launcher\r\n'
    linux=no
}

case_runtime_at_the_prompt() {
    # The shell runs only .COM, .EXE and .BAT files.
    arguments="x"
    after="COBLIB.DLE x"
    linux=no
}

case_batch_file_as_initial_program() {
    # EXEC runs no batch file.
    printf '@echo START.BAT ran\r\n' >"$app/START.BAT"
    config "[OAK]" "program=START.BAT"
    expected_rc=1
    expected_err=$'coblib: cannot load START.BAT: neither a module nor an executable\r\n'
    arguments="x"
    linux=no
}

case_runtime_started_under_the_run_time() {
    menu_folder
    arguments="run COBLIB.DLE x"
    expected_err=$'coblib: a run-time is already resident\r\n'
}

# An executable library member is started from a copy of its own.
executable_member() {
    rm "$app/ZIZERAZ.CFG" "$app/ZIZERAZ.LBR"
    mkdir "$app/../members"
    cp "$app/ZIZERAZ.INT" "$app/../members/ZIZERAZ.GNT"
    (cd "$app/../members" && ar rc "$app/ZIZERAZ.LBR" ZIZERAZ.GNT)
    arguments="/+T from library"
    linux=no
}

case_member_copy_spares_a_users_file() {
    executable_member
    # The name DOS's own temporary-file call gives first.
    printf 'a user file\r\n' >"$app/NWLRBBMQ"
}

case_member_copy_in_temp() {
    probe_member
    mkdir "$app/TEMP"
    settings='TEMP=C:\TEMP'
    arguments="where"
}

case_member_from_a_read_only_folder_with_temp() {
    executable_member
    readonly=yes
    settings='TEMP=C:\TEMP'
}

case_member_from_a_read_only_folder_with_tmp() {
    executable_member
    readonly=yes
    settings='TMP=C:\TEMP'
}

case_member_from_a_read_only_folder() {
    executable_member
    readonly=yes
    expected_err=$'coblib: cannot start ZIZERAZ.GNT: no folder takes a copy of it (tried the current folder D:\\ (read-only))\r\n'
}

case_member_copy_when_temp_is_missing() {
    # A TEMP naming no folder gives way to TMP, then to the current folder.
    executable_member
    settings='TEMP=C:\NOSUCH'
}

case_member_copy_when_no_folder_takes_it() {
    executable_member
    readonly=yes
    settings='TEMP=C:\NOSUCH TMP=E:\'
    expected_err=$'coblib: cannot start ZIZERAZ.GNT: no folder takes a copy of it (tried TEMP=C:\\NOSUCH (missing), TMP=E:\\ (missing) and the current folder D:\\ (read-only))\r\n'
}

# PROBE.EXE as an executable member.
probe_member() {
    executable_member
    cp "$modules/PROBE.EXE" "$app/../members/ZIZERAZ.GNT"
    (cd "$app/../members" && ar rc "$app/ZIZERAZ.LBR.NEW" ZIZERAZ.GNT)
    mv "$app/ZIZERAZ.LBR.NEW" "$app/ZIZERAZ.LBR"
}

case_member_copy_when_the_program_changes_folder() {
    probe_member
    mkdir "$app/SUB"
    arguments="chdir SUB"
}

case_member_copy_in_a_relative_temp_when_the_program_changes_drive() {
    probe_member
    mkdir "$app/TEMP"
    settings='TEMP=TEMP'
    arguments="chdir Z:"
}

case_blank_text_gives_an_empty_tail() {
    cp "$modules/PROBE.EXE" "$app"/
    config "[OAK]" "program=PROBE.EXE"
    linux=no
}

case_com_program() {
    # mov dx,010Ch; mov ah,9; int 21h; mov ax,4C03h; int 21h; the text.
    printf '\xBA\x0C\x01\xB4\x09\xCD\x21\xB8\x03\x4C\xCD\x21HELLO.COM ran\r\n$' >"$app/HELLO.COM"
    config "[OAK]" "program=HELLO.COM"
    expected_rc=3
    linux=no
}

case_exec_refuses_the_program() {
    # An MZ header: 37 bytes in its one page, no relocations, 2 header
    # paragraphs, MINALLOC A000h (640 KB beyond the image, more than DOS has
    # free), MAXALLOC FFFFh, SS:SP 0:100h, CS:IP 0:0; then code that would
    # end with status 0.
    printf 'MZ\x25\x00\x01\x00\x00\x00\x02\x00\x00\xA0\xFF\xFF\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x1C\x00\x00\x00\x00\x00\x00\x00\xB8\x00\x4C\xCD\x21' \
        >"$app/BIGMIN.EXE"
    config "[OAK]" "program=BIGMIN.EXE"
    expected_err=$'coblib: cannot start BIGMIN.EXE: not enough memory (DOS error 8)\r\n'
    # Nothing started, and the configuration named the program.
    expected_rc=1
    linux=no
}

case_library_is_a_directory() {
    rm "$app/ZIZERAZ.CFG" "$app/ZIZERAZ.LBR"
    mkdir "$app/ZIZERAZ.LBR"
    expected_err=$'coblib: cannot read library ZIZERAZ.LBR: Is a directory\r\n'
    arguments="/+T d"
}

case_resident_program_keeps_its_hook() {
    # The started program hooks INT 2Fh and stays resident: its hook must
    # outlive the run, and the ended run-time must answer no more.
    cp "$modules/PROBE.EXE" "$app"/
    config "[OAK]" "program=PROBE.EXE"
    arguments="hook"
    after="PROBE hooks"
    expected_vectors="INT 2F"
    linux=no
}

case_memory_for_a_started_program() {
    # What a program run at the prompt of a 632 KB DOSBox could use, and one
    # started by the launcher there: the launcher's run and the run-time, its
    # stack for nested calls included, hold at most 64 KB.
    cp "$modules/PROBE.EXE" "$app"/
    config "[OAK]" "program=PROBE.EXE"
    launcher=PROBE.EXE
    arguments="memory 600"
    after="LAUNCHA.EXE memory 568"
    linux=no
}

case_lookup_in_little_memory() {
    # What is left beside RUNCASE, PROBE and the block held: about 75 KB,
    # enough for the whole lookup.
    cp "$modules/PROBE.EXE" "$app"/
    launcher=PROBE.EXE
    arguments="hold 524 LAUNCHA.EXE /+T little"
    linux=no
}

# CH1.GNT ... CHn.GNT, each CALLing the next (tests/dos/chain.cpp).
chain_modules() {
    local i
    for i in $(seq "$1"); do cp "$modules/CHAIN.GNT" "$app/CH$i.GNT"; done
    config "[OAK]" "program=CH1"
    linux=no
}

case_chain_of_eight_modules() {
    chain_modules 8
    arguments="8"
}

case_chain_past_the_module_table() {
    chain_modules 9
    arguments="9"
    expected_rc=254
    expected_err=$'coblib: cannot load CH9.GNT: 8 modules are loaded, the most the run-time holds\r\n'
}

case_five_nested_launchers_and_a_chain() {
    # Menu programs four deep, the innermost launcher running a chain of eight.
    menu_folder
    chain_modules 8
    config "[OAK]" "program=PROBE.EXE" "[LARKSPUR]" "program=CH1"
    arguments="run LAUNCHA.EXE run LAUNCHA.EXE run LAUNCHA.EXE run LAUNCHB.EXE 8"
}

case_launchers_nested_past_the_run_table() {
    # Each level holds a launcher and PROBE.EXE: the run-time's table of
    # launcher runs is full before memory is, and the ninth run ends with a reason.
    cp "$modules/PROBE.EXE" "$app"/
    config "[OAK]" "program=PROBE.EXE"
    arguments="nest 30 LAUNCHA.EXE"
    expected_rc=255
    expected_err=$'coblib: 8 launcher runs are nested, the most the run-time holds: the program ends\r\n'
    linux=no
}

case_chain_past_the_stack() {
    # Eight launchers nested (L.EXE is LAUNCHA.EXE), a chain of eight in the
    # innermost: the service stack runs out in the chain, and that run ends.
    menu_folder
    chain_modules 8
    cp "$app/LAUNCHA.EXE" "$app/L.EXE"
    config "[OAK]" "program=PROBE.EXE" "[LARKSPUR]" "program=CH1"
    arguments="run L.EXE run L.EXE run L.EXE run L.EXE run L.EXE run L.EXE run LAUNCHB.EXE 8q"
    expected_err=$'coblib: calls nested too deep for the run-time\'s stack: the program ends\r\n'
}

# The same run again after the first, with standard output to a file and
# standard error on the screen, as `LAUNCHA ... > LOG.TXT` at the prompt:
# the output file then holds the run-time's reasons too, after the report.
again_with_errors_on_the_screen() {
    after="LAUNCHA.EXE $arguments"
    linux=no
}

case_reasons_kept_when_no_folder_takes_a_copy() {
    case_member_copy_when_no_folder_takes_it
    again_with_errors_on_the_screen
}

case_reasons_kept_from_parmread() {
    case_tag_not_recognised
    again_with_errors_on_the_screen
}

case_program_nowhere() {
    mkdir "$app/RT"
    mv "$app/COBLIB.DLE" "$app/RT/"
    path_dirs="RT"
    config "[OAK]" "program=NOSUCH"
    arguments="/+T x"
    expected_rc=1
    expected_err=$'coblib: cannot start NOSUCH: no NOSUCH.GNT or NOSUCH.INT in the loaded libraries, the current folder C:\\ or the run-time\'s folder C:\\RT\\\r\n'
    linux=no
}

case_tools_library_beside_the_runtime_in_a_deep_folder() {
    # 59 characters of folders below C:\: the library's full name is 75, more
    # than a program name holds.
    local deep='RRRRRRRR.RRR/SSSSSSSS.SSS/TTTTTTTT.TTT/UUUUUUUU.UUU/VVVVVVV'
    mkdir -p "$app/$deep"
    mv "$app/COBLIB.DLE" "$app/RURERORO.LBR" "$app/$deep/"
    path_dirs=${deep//\//\\}
    arguments="/+T deep"
    linux=no
}

# CH1 in the folder CALLs CH2, a member of SUBS.LBR, which the tag's section
# names: PARMREAD loads it before the start.
library_lines() {
    chain_modules 2
    mkdir "$app/../members"
    mv "$app/CH2.GNT" "$app/../members/"
    (cd "$app/../members" && ar rc "$app/SUBS.LBR" CH2.GNT)
    arguments="2"
}

case_library_line_loads_the_library() {
    library_lines
    config "[OAK]" "program=CH1" "library=SUBS.LBR"
}

case_library_lines_that_cannot_be_used() {
    library_lines
    config "[OAK]" "library=NOSUCH.LBR" "program=CH1" "library=SUBS.GNT" "library=SUBS.LBR"
    expected_err=$'coblib: cannot load the library NOSUCH.LBR named in ZIZERAZ.CFG: line 2: not found or not usable\r\ncoblib: no library in ZIZERAZ.CFG: line 4: not a library\'s name (NAME.LBR)\r\n'
}

# LBR.EXE, the librarian, in the folder.
librarian() {
    cp "$modules/LBR.EXE" "$app/"
    launcher=LBR.EXE
    linux=no
}

case_library_made_on_dos_starts_through_the_fallback() {
    # The fallback module, from its own folder, into a library LBR makes.
    librarian
    rm "$app/ZIZERAZ.CFG" "$app/ZIZERAZ.LBR" "$app/ZIZERAZ.INT"
    mkdir "$app/SRC"
    cp "$samples/zizeraz-members/ZIZERAZ.GNT" "$app/SRC/"
    arguments='c ZIZERAZ.LBR SRC\ZIZERAZ.GNT'
    after='LAUNCHA.EXE /+T made on DOS'
    made=ZIZERAZ.LBR
    host_check='ar t ZIZERAZ.LBR && ar p ZIZERAZ.LBR | cmp - SRC/ZIZERAZ.GNT && echo same bytes'
}

case_librarian_commands() {
    # Members of odd and even sizes; one replaced in its place, one added,
    # one deleted, all taken out; then ar on the host reads the result.
    librarian
    mkdir "$app/SRC" "$app/NEWER"
    printf 'one\n' >"$app/SRC/ONE.GNT"
    printf 'two\n' >"$app/SRC/TWO.GNT"
    printf 'odd' >"$app/SRC/ODD.GNT"
    printf 'two, newer\n' >"$app/NEWER/TWO.GNT"
    printf 'new\n' >"$app/SRC/NEW.GNT"
    arguments='c T.LBR SRC\ONE.GNT SRC\TWO.GNT SRC\ODD.GNT'
    after='LBR.EXE t T.LBR
LBR.EXE r T.LBR NEWER\TWO.GNT SRC\NEW.GNT
LBR.EXE d T.LBR one.gnt
LBR.EXE t T.LBR
LBR.EXE x T.LBR
type TWO.GNT'
    made="T.LBR TWO.GNT ODD.GNT NEW.GNT"
    host_check='ar tv T.LBR | awk "{print \$1, \$2, \$3, \$NF}"; ar p T.LBR NEW.GNT ODD.GNT'
}

case_librarian_reads_what_ar_made() {
    # A library ar made, with a member name longer than DOS allows, changed
    # by LBR: ar reads it back whole.
    librarian
    mkdir "$app/SRC"
    printf 'long\n' >"$app/SRC/A-LONG-MEMBER-NAME.GNT"
    printf 'one\n' >"$app/SRC/ONE.GNT"
    (cd "$app/SRC" && ar rc ../AR.LBR A-LONG-MEMBER-NAME.GNT ONE.GNT)
    printf 'two\n' >"$app/SRC/TWO.GNT"
    arguments='r AR.LBR SRC\TWO.GNT'
    after='LBR.EXE t AR.LBR'
    host_check='ar t AR.LBR; ar p AR.LBR A-LONG-MEMBER-NAME.GNT TWO.GNT'
}

case_librarian_damaged_library() {
    librarian
    printf 'not an archive\r\n' >"$app/BAD.LBR"
    arguments='t BAD.LBR'
    expected_rc=2
    expected_err=$'lbr: BAD.LBR: damaged library: archive magic "not an a" at offset 0: not "!<arch>\\n"\r\n'
}

case_librarian_member_not_in_the_library() {
    # Nothing is changed, and the new file it began is gone.
    librarian
    mkdir "$app/SRC"
    printf 'one\n' >"$app/SRC/ONE.GNT"
    (cd "$app/SRC" && ar rc ../T.LBR ONE.GNT)
    arguments='d T.LBR ONE.GNT NOSUCH.GNT'
    after='LBR.EXE t T.LBR'
    expected_rc=2
    expected_err=$'lbr: no member NOSUCH.GNT in T.LBR\r\n'
}

case_librarian_missing_file() {
    librarian
    arguments='c NEW.LBR NOSUCH.GNT'
    expected_rc=2
    expected_err=$'lbr: cannot read NOSUCH.GNT: no such file\r\n'
}

case_librarian_on_a_read_only_drive() {
    librarian
    readonly=yes
    arguments='r ZIZERAZ.LBR OAKMAIN.GNT'
    expected_rc=2
    expected_err=$'lbr: cannot write ZIZERAZ.LBR: its folder takes no new file (read-only or full)\r\n'
}

case_longest_command_tail_at_the_prompt() {
    # DOSBox's shell keeps 126 bytes of tail, the leading blank among them.
    after="LAUNCHA.EXE $(printf 'y%.0s' $(seq 130))"
    linux=no
}

case_module_from_the_manual() {
    # Built on the host as docs/dos.md tells, put in a library with LBR,
    # named by the configuration with its library.
    librarian
    mkdir "$app/SRC"
    cp "$modules/HELLO.GNT" "$app/SRC/"
    config "[OAK]" "program=HELLO" "library=MINE.LBR"
    arguments='r MINE.LBR SRC\HELLO.GNT'
    after='LAUNCHA.EXE from the manual'
    made=MINE.LBR
}

# A diskette with KB kilobytes left, filled from FOLDER (a folder of the
# host, the DOS name of it on the diskette's side): a copy bigger fills it.
#   nearly_full_floppy FOLDER DOS_FOLDER KB
nearly_full_floppy() {
    floppy=yes
    mkdir -p "$1"
    head -c $(((354 - $3) * 1024 - 100)) /dev/zero >"$1/FILLER"
    before="COPY ${2}FILLER A:\\"
}

case_member_copy_when_the_temporary_folder_is_full() {
    executable_member
    readonly=yes
    nearly_full_floppy "$app/../rw" 'C:\' 1
    settings='TEMP=A:\'
    after='IF EXIST A:\*.TMP ECHO a part of the copy is left on A:'
    expected_err=$'coblib: cannot start ZIZERAZ.GNT: no folder takes a copy of it (tried TEMP=A:\\ (full) and the current folder D:\\ (read-only))\r\n'
}

case_librarian_on_a_full_disk() {
    # Room for the library, not for a second, larger one: the old stays.
    librarian
    nearly_full_floppy "$app" '' 3
    before="$before
COPY ZIZERAZ.LBR A:\\"
    arguments='r A:\ZIZERAZ.LBR OAKMAIN.GNT'
    after='LBR.EXE t A:\ZIZERAZ.LBR
IF EXIST A:\*.$$$ ECHO a part of the new library is left on A:'
    expected_rc=2
    expected_err=$'lbr: cannot write A:\\ZIZERAZ.LBR: the disk is full\r\n'
}
