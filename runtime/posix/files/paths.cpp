#include "runtime/posix/files/paths.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace coblib {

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
