#pragma once
// What starting libcob keeps for the run, as a part of the run's state.

#include <stddef.h>

#include "runtime/protocol.h"

namespace coblib {

// The words of the current program's command line, its name first, and
// the one ARGUMENT-VALUE gives next.
struct ProgramWords {
    int count = 0;
    char* const* list = nullptr;
    int next = 0;
};

// A program's name and the words of a text, split in place.
struct CommandWords {
    static constexpr size_t program_max = protocol::name_width;
    static constexpr size_t text_max = protocol::text_width;
    // Enough for a program name and every word of a 128-character text.
    static constexpr size_t argv_max = 1 + text_max / 2 + 1;
    char storage[program_max + 1 + text_max + 1] = {};
    char* list[argv_max] = {};
    int count = 0;
};

struct CobolStart {
    // libcob keeps the argv it is given for the whole run; the current
    // program's words, which the run-time gives ARGUMENT-VALUE, are kept apart.
    CommandWords libcob_words = {};
    CommandWords started_words = {};
    // None before the first start.
    ProgramWords current = {};
    // libcob's cob_stop_run, once libcob is started.
    void (*stop_run)(int) = nullptr;
    // A libcob lacking a call that starting it takes is said once.
    bool told_lacking = false;
    // The command line handed on when the text is blank: never an empty
    // field, which would make libcob fall back to the process's own arguments.
    char blank[2] = {};
};

}  // namespace coblib
