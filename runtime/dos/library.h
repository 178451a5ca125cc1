#pragma once
// Libraries (.LBR) on DOS: ar archives of program files, read from disk a
// header at a time through the shared archive reader.

#include <stdint.h>

#include "platform/dos/search.h"
#include "runtime/archive.h"
#include "runtime/dos/names.h"

namespace dos {

// Where a program's bytes are: a whole file, or a member of a library file.
struct ProgramFile {
    Name file;
    char path[kPathRoom];
    uint32_t offset;
    uint32_t size;
    // The loaded library it is a member of; 0 for a file of its own.
    uint16_t library;
};

// Why a library cannot be read is told as on Linux: a directory, not a
// regular file, empty, or unreadable.
enum class LibraryState { missing, directory, not_regular, empty, unreadable, corrupt, sound };

// Whether `path` is a library whose member table is sound; for a corrupt
// one, `error` tells what is wrong and where.
LibraryState check_library(const char* path, runtime::ArchiveError& error);
// Fills `file` with the place of `member` inside the library at `path`.
bool find_member(const char* path, const Name& member, ProgramFile& file);

}  // namespace dos
