#pragma once
// Where a program file is looked for: the current directory, then each PATH
// directory in order. Empty PATH entries, missing directories, directories
// named like the file, and paths longer than the buffer are skipped, never cut.

#include <stddef.h>
#include <stdint.h>

namespace dos {

inline constexpr size_t kPathRoom = 128;

// `path` gets the NUL-ended path of the first regular file found.
bool find_in_path(uint16_t environment, const char* name, char (&path)[kPathRoom]);

// Joins `dir` (its first `dir_size` bytes) and `name`; false when too long.
bool join_path(const char* dir, size_t dir_size, const char* name, char (&path)[kPathRoom]);

}  // namespace dos
