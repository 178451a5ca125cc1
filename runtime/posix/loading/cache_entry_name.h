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

// The name of a library's member index: its identity, then "-index".
bool cache_index_name(const struct stat& library, char (&name)[NAME_MAX + 1]);
// The name of the record of a library's path, kept for a library without
// an index: its identity, then "-library".
bool cache_library_name(const struct stat& library, char (&name)[NAME_MAX + 1]);

// What a name in the cache's folder is: the clean-up removes only names the
// cache writes, whatever else the folder holds.
enum class CacheName { other, entry, index, library, temporary };
CacheName kind_of_cache_name(const char* name);

// The size of the library-identity part of an entry's or an index's name.
size_t library_part_size(const char* name);

}  // namespace coblib
