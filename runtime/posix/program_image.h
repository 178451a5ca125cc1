#pragma once
// One program file as the search found it: a member of a loaded library,
// its bytes in memory, or a file, open and checked.

#include <stddef.h>
#include <stdint.h>

#include "runtime/archive.h"
#include "runtime/posix/byte_source.h"
#include "runtime/posix/names.h"

namespace coblib {

struct ProgramImage {
    // A member's bytes; null for a file, which is read through `fd`.
    const uint8_t* data;
    size_t size;
    // The file's checked descriptor, owned by the search's CheckedFile; -1 for a member.
    int fd;
    // The file-name part: the member's name, or the file's.
    char file[runtime::archive_name_max + 1];
    size_t file_size;
    // The library's bytes when the image is one of its members, else null.
    const uint8_t* library;
    // The member's library is on a file system mounted noexec.
    bool library_noexec;
    // The file's path when it is not a member.
    Path path;

    bool from_library() const { return library != nullptr; }
    ByteSource bytes() const { return data != nullptr ? ByteSource(data, size) : ByteSource(fd, size); }
};

}  // namespace coblib
