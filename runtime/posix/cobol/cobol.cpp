#include "runtime/posix/cobol/cobol.h"

#include <cstddef>
#include <dlfcn.h>
#include <errno.h>
#include <libcob.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "runtime/names.h"
#include "runtime/posix/cobol/libcob_version.h"
#include "runtime/posix/files/paths.h"
#include "runtime/posix/run_state.h"
#include "runtime/posix/signal_hold.h"
#include "runtime/posix/trace.h"
#include "runtime/posix/words.h"
#include "runtime/protocol.h"

namespace coblib {

namespace {

constexpr size_t text_max = CommandWords::text_max;
constexpr size_t program_max = CommandWords::program_max;

using InitCall = decltype(&cob_init);
using CommandLineCall = decltype(&cob_display_command_line);
using StopRunCall = decltype(&cob_stop_run);

CobolStart& start() { return run_state().cobol_start; }

void build_words(CommandWords& words, const char* program, size_t program_size, const char* text,
                 size_t text_size) {
    if (program_size > program_max) program_size = program_max;
    if (text_size > text_max) text_size = text_max;
    memcpy(words.storage, program, program_size);
    words.storage[program_size] = '\0';
    int argc = 0;
    words.list[argc++] = words.storage;
    char* rest = words.storage + program_size + 1;
    memcpy(rest, text, text_size);
    rest[text_size] = '\0';
    argc = split_words(rest, text_size, words.list, argc);
    words.list[argc] = nullptr;
    words.count = argc;
}

// COB_PRE_LOAD's entries less those the run-time takes as libraries (.LBR),
// into `kept`, which holds the whole value; false when none is one.
bool without_libraries(const char* entries, char* kept) {
    bool dropped = false;
    size_t size = 0;
    each_list_entry(entries, [&](const char* entry, size_t entry_size) {
        if (entry_size > 0 && names::has_extension(entry, entry_size, "LBR", 3)) {
            dropped = true;
        } else if (entry_size > 0) {
            if (size > 0) kept[size++] = ':';
            memcpy(kept + size, entry, entry_size);
            size += entry_size;
        }
        return false;
    });
    kept[size] = '\0';
    return dropped;
}

// libcob 3.2 warns of each COB_PRE_LOAD entry it cannot preload, and the
// run-time's libraries are such entries: libcob starts with them out of
// the value, which is then given back as the user set it, for the program
// and what it starts.
void start_libcob(InitCall init, int argc, char** argv) {
    const char* entries = getenv("COB_PRE_LOAD");
    char* saved = entries == nullptr ? nullptr : strdup(entries);
    char* kept = saved == nullptr ? nullptr : static_cast<char*>(malloc(strlen(saved) + 1));
    if (kept == nullptr || !without_libraries(saved, kept)) {
        init(argc, argv);
    } else {
        if (kept[0] == '\0') {
            unsetenv("COB_PRE_LOAD");
        } else {
            setenv("COB_PRE_LOAD", kept, 1);
        }
        init(argc, argv);
        setenv("COB_PRE_LOAD", saved, 1);
    }
    free(kept);
    free(saved);
}

// A libcob without a call that starting it takes is said once; its modules
// then run with libcob not started.
bool lacking(void* handle, const char* call) {
    if (start().told_lacking) return false;
    start().told_lacking = true;
    const char* version = nullptr;
    libcob_version_of(handle, version);
    trace::say("libcob %s offers no %s: COBOL modules run with libcob not started", version, call);
    return false;
}

}  // namespace

bool prepare_cobol(void* handle, const char* program, size_t program_size, const char* text,
                   size_t text_size, bool starting) {
    const auto init = reinterpret_cast<InitCall>(dlsym(handle, "cob_init"));
    if (init == nullptr) return false;
    const auto command_line =
        reinterpret_cast<CommandLineCall>(dlsym(handle, "cob_display_command_line"));
    if (command_line == nullptr) return lacking(handle, "cob_display_command_line");
    CobolStart& s = start();
    if (s.stop_run == nullptr) {
        void* stop_run = dlsym(handle, "cob_stop_run");
        if (stop_run == nullptr) return lacking(handle, "cob_stop_run");
        build_words(s.libcob_words, program, program_size, text, text_size);
        build_words(s.started_words, program, program_size, text, text_size);
        start_libcob(init, s.libcob_words.count, s.libcob_words.list);
        s.stop_run = stop_run;
    } else if (starting) {
        build_words(s.started_words, program, program_size, text, text_size);
    }
    if (starting || s.current.count == 0) {
        s.current = ProgramWords{s.started_words.count, s.started_words.list, 1};
    }
    text_size = names::trailing_blanks_off(text, text_size);
    // An empty field would make libcob fall back to the process's own arguments.
    s.blank[0] = ' ';
    cob_field field{
        text_size == 0 ? 1 : text_size,
        reinterpret_cast<unsigned char*>(text_size == 0 ? s.blank : const_cast<char*>(text)),
        nullptr};
    command_line(&field);
    return true;
}

ProgramWords& program_words() { return start().current; }

const void* on_libcob(void* handle) { return dlsym(handle, "cob_init"); }

// An exit status keeps just 8 bits, so 256 would read as success; it becomes 255, as does -1.
int exit_status(int result) { return result >= 0 && result <= 255 ? result : 255; }

void end_process(int status) {
    // Outside the hold: a signal while a full pipe keeps the flush waiting
    // ends the run as that signal says, never with the run's own status.
    const bool flushed = fflush(stdout) == 0;
    const int why = errno;
    if (!flushed || ferror(stdout)) {
        // As coreutils' programs do: output lost is a failure, and is said.
        if (flushed) {
            trace::say("write error on standard output");
        } else {
            trace::say("write error on standard output: %s", strerror(why));
        }
        if (status == 0) status = 1;
    }
    SignalHold hold;
    hold.end_at_exit();
    if (start().stop_run != nullptr) reinterpret_cast<StopRunCall>(start().stop_run)(status);
    exit(status);
}

}  // namespace coblib
