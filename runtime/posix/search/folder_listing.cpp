#include "runtime/posix/search/folder_listing.h"

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "runtime/posix/run_state.h"

namespace coblib {

namespace {

constexpr size_t listing_bytes_max = 1 << 20;

FolderListings& remembered_listings() { return loader_state().folder_listings; }

// A folder's timestamps come from a clock that ticks far more coarsely than
// its nanoseconds say: a change made within a tick of reading would leave
// them as they were, so such a listing is read again the next time it is
// needed (git's rule for its index).
constexpr long long racy_ns = 20'000'000;

long long nanoseconds(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool append(char*& names, size_t& size, size_t& capacity, const char* name, size_t name_size) {
    if (name_size > 0xffff || size + 2 + name_size > listing_bytes_max) return false;
    if (size + 2 + name_size > capacity) {
        size_t grown = capacity == 0 ? 4096 : capacity * 2;
        while (grown < size + 2 + name_size) grown *= 2;
        if (grown > listing_bytes_max) grown = listing_bytes_max;
        char* bigger = static_cast<char*>(realloc(names, grown));
        if (bigger == nullptr) return false;
        names = bigger;
        capacity = grown;
    }
    names[size] = static_cast<char>(name_size & 0xff);
    names[size + 1] = static_cast<char>(name_size >> 8);
    memcpy(names + size + 2, name, name_size);
    size += 2 + name_size;
    return true;
}

// Reads `dir` whole into `names`; false when it cannot be read or its names
// do not fit a listing.
bool read_listing(const char* dir, char*& names, size_t& size) {
    DIR* listing = opendir(dir);
    if (listing == nullptr) return false;
    names = nullptr;
    size = 0;
    size_t capacity = 0;
    bool whole = true;
    while (const dirent* entry = readdir(listing)) {
        if (!append(names, size, capacity, entry->d_name, strlen(entry->d_name))) {
            whole = false;
            break;
        }
    }
    closedir(listing);
    if (!whole) {
        free(names);
        names = nullptr;
    }
    return whole;
}

Listing* remembered(const struct stat& folder) {
    for (Listing& listing : remembered_listings().listings) {
        if (listing.names != nullptr && listing.device == folder.st_dev &&
            listing.inode == folder.st_ino) {
            return &listing;
        }
    }
    return nullptr;
}

}  // namespace

const Listing* listing_of(const char* dir) {
    struct stat folder;
    if (stat(dir, &folder) != 0 || !S_ISDIR(folder.st_mode)) return nullptr;
    Listing* listing = remembered(folder);
    if (listing != nullptr && listing->trusted && same_time(listing->changed, folder.st_ctim) &&
        same_time(listing->modified, folder.st_mtim)) {
        return listing;
    }
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    char* names;
    size_t size;
    if (!read_listing(dir, names, size)) return nullptr;
    if (listing == nullptr) {
        FolderListings& listings = remembered_listings();
        listing = &listings.listings[listings.next_slot];
        listings.next_slot = (listings.next_slot + 1) % listing_slots;
    }
    free(listing->names);
    listing->device = folder.st_dev;
    listing->inode = folder.st_ino;
    listing->changed = folder.st_ctim;
    listing->modified = folder.st_mtim;
    listing->trusted = nanoseconds(folder.st_ctim) < nanoseconds(now) - racy_ns &&
                       nanoseconds(folder.st_mtim) < nanoseconds(now) - racy_ns;
    listing->names = names;
    listing->size = size;
    return listing;
}

}  // namespace coblib
