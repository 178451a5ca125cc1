#pragma once
// Where the start-up finds the run-time file: the current directory, else
// the first PATH directory holding it as a regular file: the exact name in
// each of them, and only when none holds that, the first directory holding a
// name that matches without regard to case (names.h). Empty PATH entries and missing directories
// are skipped, and so is a directory whose name with the file's does not fit a path: a cut name
// could name another file.

#include "runtime/posix/search/names.h"

namespace coblib {

// `path_variable` may be null (no PATH). The result always holds a slash,
// so that dlopen takes it as a path, not a name to search for.
bool find_runtime_file(const char* file, const char* path_variable, Path& found);

}  // namespace coblib
