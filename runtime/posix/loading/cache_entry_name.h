#pragma once
// The name of a member's entry in the per-user cache: its library's
// identity (device, inode, size, modification and change times), then the
// member's offset, size and name, with the bytes a file name cannot hold
// written %XX. Entries written by earlier runs are found by it, so it stays
// byte for byte what it has been.

#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#include <sys/stat.h>

namespace coblib {

// False when the name does not fit.
bool cache_entry_name(const struct stat& library, uint64_t start, size_t size, const char* file,
                      size_t file_size, char (&name)[NAME_MAX + 1]);

}  // namespace coblib
