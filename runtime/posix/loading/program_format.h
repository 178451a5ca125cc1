#pragma once
// What a program file is, told from its bytes: a module the run-time loads
// and calls, an executable it can only start, or neither.

#include <stddef.h>
#include <stdint.h>

#include "runtime/posix/loading/byte_source.h"

namespace coblib {

enum class ProgramKind { unknown, module, executable };

// A shared object without an interpreter is a module; an ELF program, a
// static position-independent executable (an entry point, and marked PIE in
// its dynamic section) and a `#!` script are executables.
ProgramKind classify_program(const HeaderSource& file);

}  // namespace coblib
