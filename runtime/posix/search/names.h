#pragma once
// The run-time's rule for naming files, used for every file it opens: a
// name ends before its trailing spaces, a backslash is a separator, and when
// no file has the exact name, one in the same directory whose name matches
// without regard to case is used.

#include <limits.h>
#include <stddef.h>

#include "runtime/names.h"

namespace coblib {

using names::base_start;
using names::has_extension;
using names::stem_size;

struct Path {
    char text[PATH_MAX];
};

inline size_t name_width(const char* name, size_t width) { return names::trimmed(name, width); }
inline bool same_name(const char* a, size_t a_size, const char* b, size_t b_size) {
    return names::same(a, a_size, b, b_size);
}

// Puts after the directory part of `path` (its first `dir_size` bytes,
// ending in a slash) the name the rule finds there for `file`: the exact
// name when an entry has it, else the first in byte order of the entries
// that match without regard to case. False when none does or it does not fit.
bool find_in_directory(Path& path, size_t dir_size, const char* file, size_t file_size);

// Finds the file for `name`; false when there is none, or when the name
// does not fit a path (never cut). A name without a directory gets "./".
bool resolve_file(const char* name, size_t width, Path& path);

// Opens the file for reading under the same rule; -1 when it cannot, with
// errno telling why (ENOENT when no file matches).
int open_named(const char* name, size_t width);

// Ends each blank-separated word of `text` with a NUL in place and appends
// it to `argv` from `argc`; returns the new count. `argv` needs a slot for
// every word a text of `size` bytes can hold.
int split_words(char* text, size_t size, char** argv, int argc);

}  // namespace coblib
