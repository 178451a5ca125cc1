#pragma once
// The run-time's rule for naming files, used for every file it opens: a
// name ends before its trailing spaces, a backslash is a separator, and when
// no file has the exact name, one in the same directory whose name matches
// without regard to case is used.

#include <limits.h>
#include <stddef.h>

namespace coblib {

struct Path {
    char text[PATH_MAX];
};

// Width of a name up to its trailing spaces (or a NUL, whichever is first).
size_t name_width(const char* name, size_t width);

bool same_name(const char* a, size_t a_size, const char* b, size_t b_size);
bool has_extension(const char* name, size_t size);
// Where the file-name part starts: after the last '\', '/' or ':'.
size_t base_start(const char* name, size_t size);

// Finds the file for `name`; false when there is none, or when the name
// does not fit a path (never cut). A name without a directory gets "./".
bool resolve_file(const char* name, size_t width, Path& path);

// Opens the file for reading under the same rule; -1 when not found.
int open_named(const char* name, size_t width);

// Ends each blank-separated word of `text` with a NUL in place and appends
// it to `argv` from `argc`; returns the new count. `argv` needs a slot for
// every word a text of `size` bytes can hold.
int split_words(char* text, size_t size, char** argv, int argc);

}  // namespace coblib
