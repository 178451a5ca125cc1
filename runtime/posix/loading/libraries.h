#pragma once
// The loaded libraries: `ar` archives of program files, newest last.

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#include "runtime/posix/files/paths.h"
#include "runtime/posix/loading/program_image.h"

namespace coblib {

// What a library's load asks of the search, handed in by its caller: the
// library knows the paths it is given, not where libraries are looked for.
struct LibraryFiles {
    // Finds the file for `name`, handing each file found in the search's
    // order to `take` (false passes it over), and puts its path in `path`.
    bool (*find)(const char* name, size_t size, Path& path,
                 bool (*take)(void* context, const char* path), void* context);
    // Whether the file opened at `path` may be taken as code; asked again
    // each time a library changed in place is read anew.
    bool (*may_take)(const char* path, const struct stat& file);
};

// Loads the library named `name` (its member table is read and checked).
bool load_library(const char* name, size_t size, const LibraryFiles& files);
bool library_loaded(const char* name, size_t size);
// The absolute path of the loaded library `name`, or null.
const char* library_path(const char* name, size_t size);
// The member named `name` of the newest loaded library holding one.
bool find_member(const char* name, size_t size, ProgramImage& image);
// Whether the loaded `library` has a member named `member`.
bool library_has_member(const char* library, size_t library_size, const char* member,
                        size_t member_size);
// Each loaded library, newest first, with its absolute path.
void each_library(void (*visit)(void* context, const char* name, size_t size, const char* path),
                  void* context);
// Releases the library; `before` is first given its id (an image's and a
// module's `library`), so that the caller can release what came from it.
bool release_library(const char* name, size_t size, void (*before)(uint32_t library));

}  // namespace coblib
