#pragma once
// What a program file is, told from its first bytes: a module the run-time
// loads and calls, an executable it can only start, or neither.

#include <stddef.h>
#include <stdint.h>

namespace coblib {

enum class ProgramKind { unknown, module, executable };

// A shared object without an interpreter is a module; an ELF program or a
// `#!` script is an executable.
ProgramKind classify_program(const uint8_t* data, size_t size);

}  // namespace coblib
