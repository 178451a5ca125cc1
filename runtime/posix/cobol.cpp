/*
 * Finds libcob's calls through a module's handle and prepares libcob before that module runs. The
 * first COBOL module initialises it and leaves its stop call in `stop_run_call`; later modules
 * only get a new command line. `end_process` uses the same pointer to choose how the process ends.
 */
#include "runtime/posix/cobol.h"

#include <cstddef>
#include <dlfcn.h>
#include <libcob.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "runtime/posix/names.h"
#include "runtime/protocol.h"

namespace coblib {

namespace {

constexpr size_t text_max = protocol::text_width;
constexpr size_t program_max = protocol::name_width;
// Enough for a program name and every word of a 128-character text.
constexpr size_t argv_max = 1 + text_max / 2 + 1;

using InitCall = decltype(&cob_init);
using CommandLineCall = decltype(&cob_display_command_line);
using StopRunCall = decltype(&cob_stop_run);

// libcob keeps the argv it is given for the whole run.
char argv_storage[program_max + 1 + text_max + 1];
char* argv_list[argv_max];
// Doubles as the mark that libcob is initialised: null until `cob_init` has run.
StopRunCall stop_run_call = nullptr;

// Both inputs are cut to their maximum so that they fit the storage, each with its NUL. The list
// points into that storage, so a second call would change the argv libcob holds.
int build_argv(const char* program, size_t program_size, const char* text, size_t text_size) {
    if (program_size > program_max) program_size = program_max;
    if (text_size > text_max) text_size = text_max;
    memcpy(argv_storage, program, program_size);
    argv_storage[program_size] = '\0';
    int argc = 0;
    argv_list[argc++] = argv_storage;
    char* words = argv_storage + program_size + 1;
    memcpy(words, text, text_size);
    words[text_size] = '\0';
    argc = split_words(words, text_size, argv_list, argc);
    argv_list[argc] = nullptr;
    return argc;
}

}  // namespace

bool prepare_cobol(void* handle, const char* program, size_t program_size, const char* text,
                   size_t text_size) {
    const auto init = reinterpret_cast<InitCall>(dlsym(handle, "cob_init"));
    const auto command_line =
        reinterpret_cast<CommandLineCall>(dlsym(handle, "cob_display_command_line"));
    // No libcob behind the handle: the module is left to run without it.
    if (init == nullptr || command_line == nullptr) return false;
    if (stop_run_call == nullptr) {
        const auto stop_run = reinterpret_cast<StopRunCall>(dlsym(handle, "cob_stop_run"));
        // Leaves before `init`, so nothing is half set up and a later module can try again.
        if (stop_run == nullptr) return false;
        init(build_argv(program, program_size, text, text_size), argv_list);
        stop_run_call = stop_run;
    }
    while (text_size > 0 && text[text_size - 1] == ' ') --text_size;
    // An empty field would make libcob fall back to the process's own arguments.
    static char blank[] = " ";
    // Trailing spaces are not passed on: "A B  " gives a width of 3, and an all-blank text gives
    // one space.
    cob_field field{text_size == 0 ? 1 : text_size,
                    reinterpret_cast<unsigned char*>(text_size == 0 ? blank : const_cast<char*>(text)),
                    nullptr};
    command_line(&field);
    return true;
}

void end_process(int status) {
    fflush(stdout);
    // libcob's stop call ends the process itself; the plain `exit` serves runs in which no COBOL
    // module was prepared.
    if (stop_run_call != nullptr) stop_run_call(status);
    exit(status);
}

}  // namespace coblib
