#pragma once
// Libraries (.LBR) on DOS: ar archives of program files, read from disk a
// header at a time.

#include "runtime/dos/names.h"
#include "runtime/dos/programs.h"

namespace dos {

// Whether `path` is a readable library whose member table is sound.
bool is_library(const char* path);
// Fills `file` with the place of `member` inside the library at `path`.
bool find_member(const char* path, const Name& member, ProgramFile& file);

}  // namespace dos
