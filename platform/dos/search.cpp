/*
 * Builds candidate paths in the caller's buffer and tests each until a regular file turns up.
 * find_in_path tries the bare name first, then splits PATH at its semicolons and joins each entry
 * with the name. Every attempt overwrites path, so it holds a result only after true.
 */
#include "platform/dos/search.h"

#include "platform/dos/dos.h"
#include "platform/dos/environment.h"
#include "runtime/names.h"

namespace dos {

bool join_path(const char* dir, size_t dir_size, const char* name, char (&path)[kPathRoom]) {
    size_t at = 0;
    for (size_t i = 0; i < dir_size; ++i) {
        // One byte is held back for the NUL, so at most 127 characters fit in the 128-byte buffer.
        if (at + 1 >= kPathRoom) return false;
        path[at++] = dir[i];
    }
    // An empty dir gets no backslash, which keeps the name relative to the current directory.
    if (at > 0 && !names::is_separator(path[at - 1])) {
        if (at + 1 >= kPathRoom) return false;
        path[at++] = '\\';
    }
    for (size_t i = 0; name[i] != '\0'; ++i) {
        if (at + 1 >= kPathRoom) return false;
        path[at++] = name[i];
    }
    path[at] = '\0';
    return true;
}

bool find_in_path(uint16_t environment, const char* name, char (&path)[kPathRoom]) {
    if (join_path("", 0, name, path) && is_regular_file(path)) return true;
    // Room for any PATH DOS accepts; a longer one is not searched at all.
    static char entries[512];
    if (!variable(environment, "PATH", entries, sizeof entries)) return false;
    const char* entry = entries;
    while (*entry != '\0') {
        size_t size = 0;
        while (entry[size] != '\0' && entry[size] != ';') ++size;
        if (size > 0 && join_path(entry, size, name, path) && is_regular_file(path)) return true;
        entry += size;
        if (*entry == ';') ++entry;
    }
    return false;
}

}  // namespace dos
