#pragma once
// The state of the DOS run-time COBLIB.DLE, shared by its services.

#include <stddef.h>

#include "runtime/dos/programs.h"

namespace dos {

// The text the next program gets as its command line: at first the run's
// own arguments, words joined by single blanks.
struct CommandLine {
    char text[128];
    size_t size;
};

const CommandLine& command_line();
void set_command_line(const char* text, size_t size);
Programs& programs();

}  // namespace dos
