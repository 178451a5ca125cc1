#include "runtime/posix/search/names.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace coblib {

namespace {

// The names of a folder as last read, so that a search for a case variant
// reads a folder at most once while it stays as it was. Each name is stored
// as its size (two bytes) followed by its bytes.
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
constexpr size_t listing_slots = 16;
constexpr size_t listing_bytes_max = 1 << 20;
Listing listings[listing_slots];
size_t next_slot = 0;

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
    for (Listing& listing : listings) {
        if (listing.names != nullptr && listing.device == folder.st_dev && listing.inode == folder.st_ino) {
            return &listing;
        }
    }
    return nullptr;
}

// The listing of `dir`, from memory while the folder is unchanged; null
// when it cannot be had.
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
        listing = &listings[next_slot];
        next_slot = (next_slot + 1) % listing_slots;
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

bool exists(const char* path) {
    struct stat info;
    return lstat(path, &info) == 0;
}

// Finds the entry of `dir` that matches `file` without regard to case, the
// first in byte order, and puts its name after the directory part already in
// `path`. None when the exact name is there: that name is the folder's answer.
bool find_folded(Path& path, size_t dir_size, const char* file, size_t file_size) {
    char dir[PATH_MAX];
    if (dir_size == 0) {
        dir[0] = '.';
        dir[1] = '\0';
    } else {
        memcpy(dir, path.text, dir_size);
        dir[dir_size] = '\0';
    }
    if (dir_size + file_size >= sizeof path.text) return false;
    // The exact name, there though it could not be opened (a dangling link),
    // is still the folder's answer.
    memcpy(path.text + dir_size, file, file_size);
    path.text[dir_size + file_size] = '\0';
    if (exists(path.text)) return false;
    // Upper case sorts before lower: the name in capitals, when the folder
    // holds it, is the first variant in byte order, found without a listing.
    bool capitals_differ = false;
    for (size_t i = 0; i < file_size; ++i) {
        path.text[dir_size + i] = names::upper(file[i]);
        capitals_differ = capitals_differ || path.text[dir_size + i] != file[i];
    }
    path.text[dir_size + file_size] = '\0';
    if (capitals_differ && exists(path.text)) return true;
    const Listing* listing = listing_of(dir);
    if (listing == nullptr) return false;
    const char* chosen = nullptr;
    for (size_t at = 0; at < listing->size;) {
        const size_t size = static_cast<unsigned char>(listing->names[at]) |
                            static_cast<size_t>(static_cast<unsigned char>(listing->names[at + 1])) << 8;
        const char* name = listing->names + at + 2;
        at += 2 + size;
        if (!same_name(name, size, file, file_size)) continue;
        if (names::exact(name, size, file, file_size)) return false;
        if (chosen == nullptr || names::before(name, chosen, size)) chosen = name;
    }
    if (chosen == nullptr) return false;
    memcpy(path.text + dir_size, chosen, file_size);
    path.text[dir_size + file_size] = '\0';
    return true;
}

}  // namespace

bool find_in_directory(Path& path, size_t dir_size, const char* file, size_t file_size, Match match) {
    if (dir_size + file_size >= sizeof path.text) return false;
    if (match == Match::variant) return find_folded(path, dir_size, file, file_size);
    memcpy(path.text + dir_size, file, file_size);
    path.text[dir_size + file_size] = '\0';
    return exists(path.text);
}

namespace {

// The directory part of `name` put into `path`, with its size; the
// file-name part starts at `base` of the name's `size` bytes.
bool directory_part(const char* name, size_t width, Path& path, size_t& dir_size, size_t& base,
                    size_t& size) {
    size = name_width(name, width);
    if (size == 0) return false;
    base = base_start(name, size);
    // dlopen and exec search elsewhere for a name without a slash.
    const size_t prefix = base == 0 ? 2 : 0;
    if (prefix + size >= sizeof path.text) return false;
    memcpy(path.text, "./", prefix);
    for (size_t i = 0; i < base; ++i) path.text[prefix + i] = name[i] == '\\' ? '/' : name[i];
    dir_size = prefix + base;
    return true;
}

}  // namespace

bool spell_file(const char* name, size_t width, Path& path) {
    size_t dir_size, base, size;
    if (!directory_part(name, width, path, dir_size, base, size)) return false;
    memcpy(path.text + dir_size, name + base, size - base);
    path.text[dir_size + size - base] = '\0';
    return true;
}

bool resolve_file(const char* name, size_t width, Path& path, Match match) {
    size_t dir_size, base, size;
    return directory_part(name, width, path, dir_size, base, size) &&
           find_in_directory(path, dir_size, name + base, size - base, match);
}

int open_named(const char* name, size_t width) {
    // Opening a FIFO would wait for a writer; the reader sees what it is and
    // decides. The flag changes nothing for a regular file: it stays.
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    // The exact name is opened without a look of its own first: open tells
    // whether it is there. Only where it is not is a variant looked for.
    Path path;
    if (!spell_file(name, width, path)) {
        errno = ENOENT;
        return -1;
    }
    int fd = open(path.text, flags);
    if (fd < 0 && errno == ENOENT) {
        if (!resolve_file(name, width, path, Match::variant)) {
            errno = ENOENT;
            return -1;
        }
        fd = open(path.text, flags);
    }
    struct stat info;
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return fd;
}

int split_words(char* text, size_t size, char** argv, int argc) {
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == ' ') {
            text[i] = '\0';
        } else if (i == 0 || text[i - 1] == '\0') {
            argv[argc++] = text + i;
        }
    }
    return argc;
}

char* absolute_copy(const char* path) {
    while (path[0] == '.' && path[1] == '/') path += 2;
    const size_t path_size = strlen(path);
    if (path[0] == '/') return strdup(path);
    // The current folder is read into the copy itself, tried first in a
    // room most folders fit: a path's room on the stack would cost a page.
    for (size_t room = 256;; room = PATH_MAX) {
        char* copy = static_cast<char*>(malloc(room + 1 + path_size + 1));
        if (copy == nullptr) return nullptr;
        if (getcwd(copy, room) != nullptr) {
            size_t at = strlen(copy);
            if (at == 0 || copy[at - 1] != '/') copy[at++] = '/';
            memcpy(copy + at, path, path_size + 1);
            char* fitted = static_cast<char*>(realloc(copy, at + path_size + 1));
            return fitted != nullptr ? fitted : copy;
        }
        free(copy);
        if (errno != ERANGE || room == PATH_MAX) return strdup(path);
    }
}

}  // namespace coblib
