#pragma once
// One program file as the search found it: a member of a loaded library,
// its bytes in memory, or a file, open and checked.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <sys/stat.h>

#include "runtime/archive.h"
#include "runtime/posix/files/paths.h"
#include "runtime/posix/loading/byte_source.h"

namespace coblib {

struct ProgramImage {
    size_t size;
    // The file's checked descriptor, owned by the search's CheckedFile, or
    // the member's library, open while it is loaded.
    int fd;
    // Where the member's bytes start in its library; 0 for a file.
    uint64_t start;
    // The file-name part: the member's name, or the file's.
    char file[runtime::archive_name_max + 1];
    size_t file_size;
    // The library the image is a member of, or 0.
    uint32_t library;
    // The member's library is on a file system mounted noexec.
    bool library_noexec;
    // The library file as its member table was read: a member copied out
    // of a file that has changed since is refused.
    struct stat library_state;
    // The file's path when it is not a member, and the file it named when
    // checked; on the heap, owned: a path's room on the stack would sit
    // under every lookup, members' too.
    char* path = nullptr;
    // The member's library's absolute path, owned by the library.
    const char* library_path;
    dev_t device;
    ino_t inode;

    ProgramImage() = default;
    ~ProgramImage() { free(path); }
    ProgramImage(const ProgramImage&) = delete;
    ProgramImage& operator=(const ProgramImage&) = delete;

    bool from_library() const { return library != 0; }
    void read_from(int file, uint64_t at, size_t bytes_size) {
        fd = file;
        start = at;
        size = bytes_size;
        source = HeaderSource(fd, start, size);
    }
    // One reader for every look at the bytes (what the program is, whether
    // it is whole, whether it is a script): its headers are read once.
    const HeaderSource& bytes() const { return source; }

    mutable HeaderSource source = HeaderSource(nullptr, 0);
};

}  // namespace coblib
