#pragma once
// A folder's names as last read, remembered while the folder stays as it
// was, so that a search for a case variant reads a folder once per process.

#include <stddef.h>
#include <sys/types.h>
#include <time.h>

namespace coblib {

// Each name is stored as its size (two bytes) followed by its bytes.
struct Listing {
    dev_t device;
    ino_t inode;
    timespec changed;  // the folder's ctime when it was read
    timespec modified;
    bool trusted;
    char* names;
    size_t size;
};

// The listing of `dir`, from memory while the folder is unchanged; null
// when it cannot be had.
const Listing* listing_of(const char* dir);

}  // namespace coblib
