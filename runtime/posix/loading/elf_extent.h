#pragma once
// Whether an ELF file is whole: its headers and every segment inside its
// bytes. The loader maps segments as they are described; touching a mapped
// page past the end of a cut file kills the process with SIGBUS, so a file
// is checked before it is handed to dlopen or exec.

#include <stddef.h>
#include <stdint.h>

#include "runtime/posix/loading/byte_source.h"

namespace coblib {

enum class ElfExtent { inside, cut_short, not_elf };

ElfExtent elf_extent(const HeaderSource& file);
// The same for the open file `fd` of `size` bytes, read with pread.
ElfExtent elf_extent(int fd, uint64_t size);

}  // namespace coblib
