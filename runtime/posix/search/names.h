#pragma once
// The run-time's rule for naming files, used for every file it opens: a
// name ends before its trailing spaces, a backslash is a separator as a
// slash is, a colon is a character of a name like any other, and when
// no file has the exact name, one in the same directory whose name matches
// without regard to case is used.

#include <stddef.h>

#include "runtime/posix/files/paths.h"

namespace coblib {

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

// `find(match)` for the exact name over all the places it looks, then for a
// variant over them all: that order, once, for every search of more than one place.
template <typename Find>
bool exact_then_variant(Find find) {
    return find(Match::exact) || find(Match::variant);
}

// Puts after the directory part of `path` (its first `dir_size` bytes,
// ending in a slash) the name `match` finds there for `file`. False when
// none does or it does not fit.
bool find_in_directory(Path& path, size_t dir_size, const char* file, size_t file_size,
                       Match match);

// Finds the file for `name`; false when there is none, or when the name
// does not fit a path (never cut). A name without a directory gets "./".
bool resolve_file(const char* name, size_t width, Path& path, Match match);

// The path resolve_file gives for the exact name, without asking whether a
// file is there: for a caller whose open then tells.
bool spell_file(const char* name, size_t width, Path& path);

// Opens the file for reading under the same rule; -1 when it cannot, with
// errno telling why (ENOENT when no file matches).
int open_named(const char* name, size_t width);

}  // namespace coblib
