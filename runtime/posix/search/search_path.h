#pragma once
// Where a library or program file is looked for when the current directory
// has none: each folder of COB_LIBRARY_PATH in turn (colon-separated, as
// GnuCOBOL reads it), then the run-time's own data folder, where the tools
// library is installed. Only a bare name is searched: a name with a
// directory part says where it is. Empty entries are skipped, relative ones
// count from the current directory, and a folder whose name with the file's
// does not fit a path is skipped: a cut name could name another file. The
// exact name is looked for in every folder before any folder is looked in
// for one that matches without regard to case (names.h).

#include <stddef.h>
#include <sys/stat.h>

#include "runtime/posix/search/names.h"

namespace coblib {

// Asked of each file a search finds, in its order: false passes it over,
// and the search goes on as if it were not there.
struct Taker {
    bool (*take)(void* context, const char* path);
    void* context;
};

// The search as the run-time makes it, from its environment and its own place.
bool find_in_search_path(const char* name, size_t width, Path& path, Match match,
                         const Taker* taker = nullptr);

// Each folder the search tries, in its order; empty entries are left out.
void each_search_folder(void (*visit)(void* context, const char* folder, size_t size),
                        void* context);

// The same over `folders` (may be null) and then `data_folder` (may be null).
bool find_in_folders(const char* name, size_t width, const char* folders, const char* data_folder,
                     Path& path, Match match, const Taker* taker = nullptr);

// The current directory (or the directory `name` gives), then the search
// path: the exact name in each of them, then a variant in each of them.
bool find_here_or_on_search_path(const char* name, size_t width, Path& path,
                                 const Taker* taker = nullptr);

// Whether the file opened at `path` may be taken as code (trust.h's
// may_take, with the run-time's data folder); one passed over is noted,
// with why, as the data folder is.
bool may_take_file(const char* path, const struct stat& file);

// The data folder of the run-time at `runtime_file`: `relative` taken from
// the folder that holds it, symbolic links followed. False when there is none.
bool data_folder_of(const char* runtime_file, const char* relative, Path& folder);

}  // namespace coblib
