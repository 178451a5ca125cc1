#pragma once
// Whether an executable file depends on a library, read from its dynamic
// section as the file holds it: an executable cannot be dlopened to ask.

#include <stddef.h>

#include "runtime/posix/loading/byte_source.h"

namespace coblib {

// True when one of the file's DT_NEEDED names starts with `prefix`; false
// for a file that is not a dynamic ELF file, or whose tables cannot be read.
bool elf_needs(const HeaderSource& file, const char* prefix);

}  // namespace coblib
