#include "runtime/posix/search/names.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/posix/search/folder_listing.h"

namespace coblib {

namespace {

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
                            static_cast<size_t>(static_cast<unsigned char>(listing->names[at + 1]))
                                << 8;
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

bool find_in_directory(Path& path, size_t dir_size, const char* file, size_t file_size,
                       Match match) {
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

}  // namespace coblib
