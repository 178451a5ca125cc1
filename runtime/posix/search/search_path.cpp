#include "runtime/posix/search/search_path.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include "runtime/posix/notes.h"
#include "runtime/posix/search/trust.h"

#ifndef COBLIB_DATA_DIR
#error "COBLIB_DATA_DIR: the data folder relative to the folder of COBLIB.DLE"
#endif

namespace coblib {

namespace {

bool find_in(const char* folder, size_t folder_size, const char* name, size_t size, Path& path,
             Match match) {
    if (folder_size == 0) return false;
    char joined[PATH_MAX];
    const bool slash = folder[folder_size - 1] == '/';
    const size_t joined_size = folder_size + (slash ? 0 : 1) + size;
    if (joined_size >= sizeof joined) return false;
    memcpy(joined, folder, folder_size);
    size_t at = folder_size;
    if (!slash) joined[at++] = '/';
    memcpy(joined + at, name, size);
    return resolve_file(joined, joined_size, path, match);
}

// Only a folder no one but root and the user can add a file to: a tools
// library planted there would run inside every user's launcher.
bool trusted_data_folder(const Path& folder, Path& real) {
    if (realpath(folder.text, real.text) == nullptr) return false;
    Distrust why;
    if (trusted_folder(real.text, why)) return true;
    notes::note("not using the data folder %s: %s", real.text, why.text);
    return false;
}

// Found once: where COBLIB.DLE was loaded from does not change during a run.
const char* own_data_folder() {
    static bool looked = false;
    static Path real;
    static bool found = false;
    if (!looked) {
        looked = true;
        Dl_info info;
        Path folder;
        found = dladdr(reinterpret_cast<void*>(&own_data_folder), &info) != 0 &&
                info.dli_fname != nullptr &&
                data_folder_of(info.dli_fname, COBLIB_DATA_DIR, folder) &&
                trusted_data_folder(folder, real);
    }
    return found ? real.text : nullptr;
}

}  // namespace

bool find_in_folders(const char* name, size_t width, const char* folders, const char* data_folder,
                     Path& path, Match match) {
    const size_t size = name_width(name, width);
    if (size == 0 || base_start(name, size) != 0) return false;
    for (const char* entry = folders; entry != nullptr;) {
        const char* end = strchr(entry, ':');
        const size_t entry_size = end == nullptr ? strlen(entry) : static_cast<size_t>(end - entry);
        if (find_in(entry, entry_size, name, size, path, match)) return true;
        entry = end == nullptr ? nullptr : end + 1;
    }
    return data_folder != nullptr && find_in(data_folder, strlen(data_folder), name, size, path, match);
}

bool find_in_folders(const char* name, size_t width, const char* folders, const char* data_folder,
                     Path& path) {
    return find_in_folders(name, width, folders, data_folder, path, Match::exact) ||
           find_in_folders(name, width, folders, data_folder, path, Match::variant);
}

bool find_in_search_path(const char* name, size_t width, Path& path, Match match) {
    return find_in_folders(name, width, getenv("COB_LIBRARY_PATH"), own_data_folder(), path, match);
}

void each_search_folder(void (*visit)(void* context, const char* folder, size_t size),
                        void* context) {
    for (const char* entry = getenv("COB_LIBRARY_PATH"); entry != nullptr;) {
        const char* end = strchr(entry, ':');
        const size_t entry_size = end == nullptr ? strlen(entry) : static_cast<size_t>(end - entry);
        if (entry_size > 0) visit(context, entry, entry_size);
        entry = end == nullptr ? nullptr : end + 1;
    }
    if (const char* data = own_data_folder()) visit(context, data, strlen(data));
}

bool find_in_search_path(const char* name, size_t width, Path& path) {
    return find_in_search_path(name, width, path, Match::exact) ||
           find_in_search_path(name, width, path, Match::variant);
}

bool find_here_or_on_search_path(const char* name, size_t width, Path& path) {
    const Match matches[] = {Match::exact, Match::variant};
    for (const Match match : matches) {
        if (resolve_file(name, width, path, match) || find_in_search_path(name, width, path, match)) {
            return true;
        }
    }
    return false;
}

bool data_folder_of(const char* runtime_file, const char* relative, Path& folder) {
    char real[PATH_MAX];
    if (realpath(runtime_file, real) == nullptr) return false;
    const size_t dir_size = base_start(real, strlen(real));
    const size_t relative_size = strlen(relative);
    if (dir_size + relative_size >= sizeof folder.text) return false;
    memcpy(folder.text, real, dir_size);
    memcpy(folder.text + dir_size, relative, relative_size + 1);
    return true;
}

}  // namespace coblib
