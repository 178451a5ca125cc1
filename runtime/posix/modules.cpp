#include "runtime/posix/modules.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "runtime/posix/anonymous_file.h"
#include "runtime/posix/messages.h"
#include "runtime/protocol.h"

namespace coblib {

namespace {

constexpr size_t module_max = 32;

Module modules[module_max];
size_t module_count = 0;

// A module's own dependencies answer its symbol lookups first: loading
// libcob and its dependencies then takes about a third less time. The
// sanitizers' run-time cannot work with it, so their builds go without.
constexpr int kModuleFlags = RTLD_LAZY | RTLD_LOCAL | (COBLIB_DEEPBIND ? RTLD_DEEPBIND : 0);

// The loader knows a module by its path, so a member's anonymous file stays
// open while the module is loaded: no later member can get the same path.
void* open_module(const ProgramImage& image, int& fd) {
    fd = -1;
    if (!image.from_library()) return dlopen(image.path.text, kModuleFlags);
    fd = anonymous_copy(image, true);
    if (fd < 0) return nullptr;
    char path[32];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    void* handle = dlopen(path, kModuleFlags);
    if (handle == nullptr) {
        close(fd);
        fd = -1;
    }
    return handle;
}

void unload(void* handle, int fd) {
    dlclose(handle);
    if (fd >= 0) close(fd);
}

char fold(char c, int how) {
    if (how == 1) return names::upper(c);
    if (how == 2) return names::lower(c);
    return c;
}

// The entry is named after the program file: as written, upper case, lower case.
void* find_entry(void* handle, const char* file, size_t file_size) {
    char symbol[protocol::name_width + 1];
    const size_t size = stem_size(file, file_size);
    if (size == 0 || size > protocol::name_width) return nullptr;
    for (int how = 0; how < 3; ++how) {
        for (size_t i = 0; i < size; ++i) symbol[i] = fold(file[i], how);
        symbol[size] = '\0';
        if (void* entry = dlsym(handle, symbol)) return entry;
    }
    return nullptr;
}

}  // namespace

Module* loaded_module(const char* name, size_t size) {
    const size_t base = base_start(name, size);
    const char* bare = name + base;
    const size_t bare_size = size - base;
    const bool exact = has_extension(bare, bare_size);
    for (size_t i = 0; i < module_count; ++i) {
        Module& module = modules[i];
        const size_t compared = exact ? module.file_size : stem_size(module.file, module.file_size);
        if (same_name(module.file, compared, bare, bare_size)) return &module;
    }
    return nullptr;
}

Module* load_module(const ProgramImage& image) {
    if (module_count == module_max) return nullptr;
    int fd = -1;
    void* handle = open_module(image, fd);
    if (handle == nullptr) {
        report("cannot load", image.file, image.file_size, dlerror());
        return nullptr;
    }
    void* entry = find_entry(handle, image.file, image.file_size);
    if (entry == nullptr) {
        report("cannot load", image.file, image.file_size, "no entry named after the program");
        unload(handle, fd);
        return nullptr;
    }
    Module& module = modules[module_count++];
    memcpy(module.file, image.file, image.file_size);
    module.file_size = image.file_size;
    module.handle = handle;
    module.entry = entry;
    module.cobol = false;
    module.fd = fd;
    module.library = image.library;
    return &module;
}

void remove_module(Module& module) {
    unload(module.handle, module.fd);
    const size_t index = static_cast<size_t>(&module - modules);
    memmove(&module, &module + 1, (module_count - index - 1) * sizeof module);
    --module_count;
}

void remove_modules_of(const uint8_t* library) {
    for (size_t i = module_count; i > 0; --i) {
        Module& module = modules[i - 1];
        if (module.library == library && !module.cobol) remove_module(module);
    }
}

}  // namespace coblib
