#include "runtime/posix/search/search_path.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include "runtime/posix/files/paths.h"
#include "runtime/posix/files/trust.h"
#include "runtime/posix/notes.h"
#include "runtime/posix/run_state.h"

#ifndef COBLIB_DATA_DIR
#error "COBLIB_DATA_DIR: the data folder relative to the folder of COBLIB.DLE"
#endif

namespace coblib {

namespace {

// The file's path is made in `path` itself, as resolve_file would make it
// from the joined name: a second path's room would sit under the search.
bool find_in(const char* folder, size_t folder_size, const char* name, size_t size, Path& path,
             Match match) {
    if (folder_size == 0) return false;
    const size_t dir_size = folder_prefix(path, folder, folder_size, size);
    if (dir_size == 0) return false;
    for (size_t i = 0; i < folder_size; ++i) {
        if (path.text[i] == '\\') path.text[i] = '/';
    }
    return find_in_directory(path, dir_size, name, size, match);
}

// Only a folder no one but root and the user can add a file to: a tools
// library planted there would run inside every user's launcher. Its real
// path, on the heap; null when it is not to be used.
char* trusted_data_folder(const char* folder) {
    char* real = realpath(folder, nullptr);
    auto* why = static_cast<Distrust*>(malloc(sizeof(Distrust)));
    const bool trusted = real != nullptr && why != nullptr && trusted_folder(real, *why);
    if (!trusted && real != nullptr && why != nullptr) {
        notes::note("not using the data folder %s: %s", real, why->text);
    }
    free(why);
    if (trusted) return real;
    free(real);
    return nullptr;
}

// Found once: where COBLIB.DLE was loaded from does not change during a
// run. The paths on the heap: this is under the first search of a launch.
OwnDataFolder& own_folder() { return run_state().data_folder; }

const char* own_data_folder() {
    if (!own_folder().data_folder_looked) {
        own_folder().data_folder_looked = true;
        Dl_info info;
        auto* folder = static_cast<Path*>(malloc(sizeof(Path)));
        if (folder != nullptr && dladdr(reinterpret_cast<void*>(&own_data_folder), &info) != 0 &&
            info.dli_fname != nullptr && data_folder_of(info.dli_fname, COBLIB_DATA_DIR, *folder)) {
            own_folder().data_folder = trusted_data_folder(folder->text);
        }
        free(folder);
    }
    return own_folder().data_folder;
}

bool takes(const Taker* taker, const Path& path) {
    return taker == nullptr || taker->take(taker->context, path.text);
}

}  // namespace

bool find_in_folders(const char* name, size_t width, const char* folders, const char* data_folder,
                     Path& path, Match match, const Taker* taker) {
    const size_t size = name_width(name, width);
    if (size == 0 || base_start(name, size) != 0) return false;
    const bool found = each_list_entry(folders, [&](const char* entry, size_t entry_size) {
        return find_in(entry, entry_size, name, size, path, match) && takes(taker, path);
    });
    if (found) return true;
    return data_folder != nullptr &&
           find_in(data_folder, strlen(data_folder), name, size, path, match) && takes(taker, path);
}

bool find_in_search_path(const char* name, size_t width, Path& path, Match match,
                         const Taker* taker) {
    return find_in_folders(name, width, getenv("COB_LIBRARY_PATH"), own_data_folder(), path, match,
                           taker);
}

void each_search_folder(void (*visit)(void* context, const char* folder, size_t size),
                        void* context) {
    each_list_entry(getenv("COB_LIBRARY_PATH"), [&](const char* entry, size_t entry_size) {
        if (entry_size > 0) visit(context, entry, entry_size);
        return false;
    });
    if (const char* data = own_data_folder()) visit(context, data, strlen(data));
}

bool find_here_or_on_search_path(const char* name, size_t width, Path& path, const Taker* taker) {
    return exact_then_variant([&](Match match) {
        return (resolve_file(name, width, path, match) && takes(taker, path)) ||
               find_in_search_path(name, width, path, match, taker);
    });
}

bool may_take_file(const char* path, const struct stat& file) {
    auto* why = static_cast<Distrust*>(malloc(sizeof(Distrust)));
    if (why == nullptr) return false;
    // A file can have come from the data folder only once a search looked there.
    const bool taken = may_take(
        path, file, own_folder().data_folder_looked ? own_folder().data_folder : nullptr, *why);
    if (!taken) {
        char* shown = absolute_copy(path);
        notes::note("not using %s: %s", shown != nullptr ? shown : path, why->text);
        free(shown);
    }
    free(why);
    return taken;
}

bool data_folder_of(const char* runtime_file, const char* relative, Path& folder) {
    char* real = realpath(runtime_file, nullptr);
    if (real == nullptr) return false;
    const size_t dir_size = base_start(real, strlen(real));
    const bool fits = joined(folder, real, dir_size, relative, strlen(relative));
    free(real);
    return fits;
}

}  // namespace coblib
