#pragma once
// Libraries (.LBR) on DOS: ar archives of program files, read from disk a
// header at a time through the shared archive reader.

#include "runtime/archive.h"
#include "runtime/dos/names.h"
#include "runtime/dos/programs.h"

namespace dos {

enum class LibraryState { missing, unreadable, corrupt, sound };

// Whether `path` is a library whose member table is sound; for a corrupt
// one, `error` tells what is wrong and where.
LibraryState check_library(const char* path, runtime::ArchiveError& error);
// Fills `file` with the place of `member` inside the library at `path`.
bool find_member(const char* path, const Name& member, ProgramFile& file);

}  // namespace dos
