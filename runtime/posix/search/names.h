#pragma once
// The run-time's rule for naming files, used for every file it opens: a
// name ends before its trailing spaces, a backslash is a separator as a
// slash is, a colon is a character of a name like any other, and when
// no file has the exact name, one in the same directory whose name matches
// without regard to case is used.

#include <limits.h>
#include <stddef.h>

#include "runtime/names.h"

namespace coblib {

// A colon ends no directory part here: "A:OAKMAIN" names a file of that
// name wherever the run-time looks, as any Linux program would take it.
constexpr size_t base_start(const char* name, size_t size) {
    return names::base_start<names::is_slash>(name, size);
}
constexpr size_t stem_size(const char* name, size_t size) {
    return names::stem_size<names::is_slash>(name, size);
}
constexpr bool has_extension(const char* name, size_t size) {
    return names::has_extension<names::is_slash>(name, size);
}

struct Path {
    char text[PATH_MAX];
};

inline size_t name_width(const char* name, size_t width) { return names::trimmed(name, width); }
inline bool same_name(const char* a, size_t a_size, const char* b, size_t b_size) {
    return names::same(a, a_size, b, b_size);
}

// A search over several folders looks for the exact name in every one
// before it looks in any for a case variant, so that it reads no folder
// while an exact name is to be had. An exact name is always looked up
// afresh; a folder's names, read for a variant, are remembered while the
// folder stays unchanged, so that a folder is read once per process.
enum class Match {
    exact,
    // The first in byte order of the entries that match without regard to
    // case; none when the exact name is there, since it is the folder's answer.
    variant,
};

// Puts after the directory part of `path` (its first `dir_size` bytes,
// ending in a slash) the name `match` finds there for `file`. False when
// none does or it does not fit.
bool find_in_directory(Path& path, size_t dir_size, const char* file, size_t file_size, Match match);

// Finds the file for `name`; false when there is none, or when the name
// does not fit a path (never cut). A name without a directory gets "./".
bool resolve_file(const char* name, size_t width, Path& path, Match match);

// The path resolve_file gives for the exact name, without asking whether a
// file is there: for a caller whose open then tells.
bool spell_file(const char* name, size_t width, Path& path);

// A copy of `path` on the heap, made absolute against the current
// directory (a leading "./" goes); null when out of memory. What a program
// was loaded from is told by it, wherever the program moves the current directory later.
char* absolute_copy(const char* path);

// Opens the file for reading under the same rule; -1 when it cannot, with
// errno telling why (ENOENT when no file matches).
int open_named(const char* name, size_t width);

// Ends each blank-separated word of `text` with a NUL in place and appends
// it to `argv` from `argc`; returns the new count. `argv` needs a slot for
// every word a text of `size` bytes can hold.
int split_words(char* text, size_t size, char** argv, int argc);

}  // namespace coblib
