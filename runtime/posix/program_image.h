#pragma once
// The bytes of one program file as the search found them: a member of a
// loaded library, or a file mapped for the look.

#include <stddef.h>
#include <stdint.h>

#include "runtime/archive.h"
#include "runtime/posix/names.h"

namespace coblib {

struct ProgramImage {
    const uint8_t* data;
    size_t size;
    // The file-name part: the member's name, or the file's.
    char file[runtime::archive_name_max + 1];
    size_t file_size;
    // The library's bytes when the image is one of its members, else null.
    const uint8_t* library;
    // The library file, open, and where the member's bytes start in it.
    int library_fd;
    uint32_t library_offset;
    // The file's path when it is not a member.
    Path path;

    bool from_library() const { return library != nullptr; }
};

}  // namespace coblib
