#pragma once
// The loaded libraries: `ar` archives of program files, newest last.

#include <stddef.h>
#include <stdint.h>

#include "runtime/posix/loading/program_image.h"

namespace coblib {

// Loads the library named `name` (its member table is read and checked).
bool load_library(const char* name, size_t size);
bool library_loaded(const char* name, size_t size);
// The absolute path of the loaded library `name`, or null.
const char* library_path(const char* name, size_t size);
// The member named `name` of the newest loaded library holding one.
bool find_member(const char* name, size_t size, ProgramImage& image);
// Whether `program` (or, without an extension, its .GNT or .INT) is a member of the loaded `library`.
bool library_has(const char* library, size_t library_size, const char* program,
                 size_t program_size);
// Each loaded library, newest first, with its absolute path.
void each_library(void (*visit)(void* context, const char* name, size_t size, const char* path),
                  void* context);
// Releases the library; `before` is first given its id (an image's and a
// module's `library`), so that the caller can release what came from it.
bool release_library(const char* name, size_t size, void (*before)(uint32_t library));

}  // namespace coblib
