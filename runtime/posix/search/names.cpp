#include "runtime/posix/search/names.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace coblib {

namespace {

bool exists(const char* path) {
    struct stat info;
    return lstat(path, &info) == 0;
}

// Finds the entry of `dir` that matches `file` without regard to case, the
// first in byte order, and puts its name after the directory part already in `path`.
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
    DIR* listing = opendir(dir);
    if (listing == nullptr) return false;
    char* chosen = path.text + dir_size;
    bool found = false;
    while (const dirent* entry = readdir(listing)) {
        const size_t size = strlen(entry->d_name);
        if (!same_name(entry->d_name, size, file, file_size)) continue;
        if (found && !names::before(entry->d_name, chosen, size)) continue;
        memcpy(chosen, entry->d_name, size + 1);
        found = true;
    }
    closedir(listing);
    return found;
}

}  // namespace

bool find_in_directory(Path& path, size_t dir_size, const char* file, size_t file_size) {
    if (dir_size + file_size >= sizeof path.text) return false;
    memcpy(path.text + dir_size, file, file_size);
    path.text[dir_size + file_size] = '\0';
    if (exists(path.text)) return true;
    return find_folded(path, dir_size, file, file_size);
}

bool resolve_file(const char* name, size_t width, Path& path) {
    const size_t size = name_width(name, width);
    if (size == 0) return false;
    size_t base = 0;
    for (size_t i = 0; i < size; ++i) {
        if (name[i] == '/' || name[i] == '\\') base = i + 1;
    }
    // dlopen and exec search elsewhere for a name without a slash.
    const size_t prefix = base == 0 ? 2 : 0;
    if (prefix + size >= sizeof path.text) return false;
    memcpy(path.text, "./", prefix);
    for (size_t i = 0; i < base; ++i) path.text[prefix + i] = name[i] == '\\' ? '/' : name[i];
    return find_in_directory(path, prefix + base, name + base, size - base);
}

int open_named(const char* name, size_t width) {
    Path path;
    if (!resolve_file(name, width, path)) {
        errno = ENOENT;
        return -1;
    }
    // Opening a FIFO would wait for a writer; the reader sees what it is and decides.
    const int fd = open(path.text, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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

}  // namespace coblib
