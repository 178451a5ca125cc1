/*
 * Tries the current directory and then the folders of a list, building each candidate path in the
 * caller's buffer until one names a regular file. The whole round runs once for the exact name and
 * again for a case variant. After a failure the buffer may still hold the last candidate tried.
 */
#include "runtime/posix/search/runtime_search.h"

#include <string.h>
#include <sys/stat.h>

#include "runtime/posix/files/paths.h"

namespace coblib {

namespace {

bool is_regular(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool try_directory(const char* dir, size_t dir_size, const char* file, Path& found, Match match) {
    const size_t prefix = folder_prefix(found, dir, dir_size, 0);
    if (prefix == 0) return false;
    const size_t file_size = strlen(file);
    if (match == Match::exact) {
        // stat tells both that the name is there and what it names.
        return put_after(found, prefix, file, file_size) && is_regular(found.text);
    }
    // find_in_directory tests with lstat, so it also accepts a folder or a dangling link;
    // is_regular follows links and rejects both.
    return find_in_directory(found, prefix, file, file_size, match) && is_regular(found.text);
}

bool try_directories(const char* file, const char* path_variable, Path& found, Match match) {
    if (try_directory(".", 1, file, found, match)) return true;
    if (path_variable == nullptr) return false;
    return each_list_entry(path_variable, [&](const char* entry, size_t size) {
        return size > 0 && try_directory(entry, size, file, found, match);
    });
}

}  // namespace

bool find_runtime_file(const char* file, const char* path_variable, Path& found) {
    return exact_then_variant(
        [&](Match match) { return try_directories(file, path_variable, found, match); });
}

}  // namespace coblib
