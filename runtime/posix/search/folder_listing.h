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

// Bounded: a few folders make a search, and a folder of more names than
// fit one listing is read each time it is asked about.
inline constexpr size_t listing_slots = 16;

// The listings remembered, the oldest replaced first.
struct FolderListings {
    Listing listings[listing_slots] = {};
    size_t next_slot = 0;
};

// The listing of `dir`, from memory while the folder is unchanged; null
// when it cannot be had.
const Listing* listing_of(const char* dir);

}  // namespace coblib
