#pragma once
// The state of the DOS run-time COBLIB.DLE, shared by its services.

#include <stddef.h>

#include "runtime/dos/command_line.h"
#include "runtime/dos/programs.h"

namespace dos {

const CommandLine& command_line();
void set_command_line(const char* text, size_t size);
Programs& programs();

}  // namespace dos
