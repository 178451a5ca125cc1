#include "runtime/posix/loading/modules.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "runtime/posix/loading/anonymous_file.h"
#include "runtime/posix/loading/elf_dynamic.h"
#include "runtime/posix/loading/elf_extent.h"
#include "runtime/posix/loading/entry_names.h"
#include "runtime/posix/loading/member_cache.h"
#include "runtime/posix/messages.h"
#include "runtime/posix/room.h"
#include "runtime/posix/run_state.h"
#include "runtime/posix/trace.h"
#include "runtime/protocol.h"

namespace coblib {

struct Leftover {
    void* handle;
    FileIdentity identity;
};

namespace {

LoadedModules& loaded() { return run_state().modules; }

uint32_t name_hash(const char* name, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(names::upper(name[i]));
        hash *= 16777619u;
    }
    return hash;
}

Module*& slot_of(const char* stem, size_t size) {
    return loaded().named[name_hash(stem, size) & (loaded().named_room - 1)];
}

// The size of a file name without its extension, the name having no directory part: one pass.
size_t bare_stem(const char* name, size_t size) {
    for (size_t i = size; i > 0; --i) {
        if (name[i - 1] == '.') return i - 1;
    }
    return size;
}

void chain(Module& module) {
    module.next_named = nullptr;
    Module** link = &slot_of(module.file, bare_stem(module.file, module.file_size));
    while (*link != nullptr) link = &(*link)->next_named;
    *link = &module;
}

void unchain(Module& module) {
    Module** link = &slot_of(module.file, bare_stem(module.file, module.file_size));
    while (*link != &module) link = &(*link)->next_named;
    *link = module.next_named;
}

// At least a slot for each module; grown as the list is, before a module is added to either.
bool reserve_named(size_t wanted) {
    if (wanted <= loaded().named_room) return true;
    const size_t room = loaded().named_room == 0 ? 64 : 2 * loaded().named_room;
    auto** slots = static_cast<Module**>(calloc(room, sizeof(Module*)));
    if (slots == nullptr) return false;
    free(loaded().named);
    loaded().named = slots;
    loaded().named_room = room;
    for (size_t i = 0; i < loaded().module_count; ++i) chain(*loaded().modules[i]);
    return true;
}

Module* new_module() {
    if (!reserve(loaded().modules, loaded().module_room, loaded().module_count + 1, 32) ||
        !reserve_named(loaded().module_count + 1))
        return nullptr;
    auto module = static_cast<Module*>(malloc(sizeof(Module)));
    if (module != nullptr) loaded().modules[loaded().module_count++] = module;
    return module;
}

// Not RTLD_DEEPBIND: a module binds libcob's resolver entry points to the
// run-time's, which is loaded RTLD_GLOBAL before it.
constexpr int kModuleFlags = RTLD_LAZY | RTLD_LOCAL;

void keep_leftover(void* handle, const FileIdentity& identity) {
    for (size_t i = 0; i < loaded().leftover_count; ++i) {
        if (loaded().leftovers[i].handle == handle) return;
    }
    // Forgotten, it is loaded afresh under another spelling of its path.
    if (!reserve(loaded().leftovers, loaded().leftover_room, loaded().leftover_count + 1, 8))
        return;
    loaded().leftovers[loaded().leftover_count++] = Leftover{handle, identity};
}

bool known_identity(void* handle, FileIdentity& identity) {
    for (size_t i = 0; i < loaded().module_count; ++i) {
        if (loaded().modules[i]->handle != handle) continue;
        identity = loaded().modules[i]->identity;
        return true;
    }
    for (size_t i = 0; i < loaded().leftover_count; ++i) {
        if (loaded().leftovers[i].handle != handle) continue;
        identity = loaded().leftovers[i].identity;
        return true;
    }
    return false;
}

void unload(void* handle, const FileIdentity& identity, int anonymous_name) {
    link_map* map = nullptr;
    const void* inside = dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 ? map->l_ld : nullptr;
    dlclose(handle);
    Dl_info info;
    if (inside != nullptr && dladdr(inside, &info) != 0) {
        keep_leftover(handle, identity);
        return;
    }
    release_anonymous_name(anonymous_name);
}

// Opens the module by the path of the file that was checked, or of the
// member's cache entry, or from the member's anonymous copy; null, with
// `why` set, when it cannot.
void* open_module(const ProgramImage& image, FileIdentity& identity, int& anonymous_name,
                  const char*& why) {
    const ElfExtent extent = elf_extent(image.bytes());
    if (extent == ElfExtent::cut_short) {
        why = "file cut short";
        return nullptr;
    }
    if (image.from_library() && image.library_noexec) {
        why = "its library is on a file system mounted noexec";
        return nullptr;
    }
    anonymous_name = -1;
    if (!image.from_library()) {
        identity = FileIdentity{image.device, image.inode};
        return load_checked(image.path, identity, kModuleFlags, known_identity,
                            FifoGuard::on_change, why);
    }
    if (const char* cached = cached_member(image, identity)) {
        // A constructor the load runs may load another member, and the
        // cache keeps one path: this one is held apart until it is checked.
        char* entry = strdup(cached);
        void* handle = nullptr;
        if (entry == nullptr) {
            why = "out of memory";
        } else {
            // In the user's own folder, no one else can put a FIFO in its place.
            handle =
                load_checked(entry, identity, kModuleFlags, known_identity, FifoGuard::none, why);
            free(entry);
        }
        if (handle != nullptr) return handle;
        if (trace::on(trace::cache)) {
            trace::say("member cache entry of %s not loaded (%s): copied out instead", image.file,
                       why);
        }
    }
    const int fd = anonymous_copy(image, false, true, why);
    if (fd < 0) return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        why = strerror(errno);
        close(fd);
        return nullptr;
    }
    identity = identity_of(info);
    return load_anonymous(fd, kModuleFlags, anonymous_name, why);
}

char fold(char c, int how) {
    if (how == 1) return names::upper(c);
    if (how == 2) return names::lower(c);
    return c;
}

// The entries a program name can have: cobc's name for it as written, in
// upper case and in lower case, each tried with `lookup`.
template <typename Lookup>
void* entry_for(const char* name, size_t size, Lookup lookup) {
    // Every byte may take three in cobc's naming.
    char folded[protocol::name_width];
    char symbol[3 * protocol::name_width + 2];
    if (size == 0 || size > protocol::name_width) return nullptr;
    for (int how = 0; how < 3; ++how) {
        for (size_t i = 0; i < size; ++i) folded[i] = fold(name[i], how);
        if (entry_name(folded, size, symbol, sizeof symbol) == 0) return nullptr;
        if (void* entry = lookup(symbol)) return entry;
    }
    return nullptr;
}

// The entry is named after the program file; when no entry has its name
// as written, in upper or in lower case, the one the module defines that
// matches without regard to case (a PROGRAM-ID in mixed case), so long as
// no other does too.
void* find_entry(void* handle, const SymbolTable& defined, const char* file, size_t file_size,
                 const char*& why) {
    const size_t stem = stem_size(file, file_size);
    // The module's own table answers first, as dlsym would, at a fraction of
    // its cost; dlsym then looks in what the module needs, as it always did.
    const auto lookup = [handle, &defined](const char* symbol) {
        void* own = defined_symbol(defined, symbol);
        return own != nullptr ? own : dlsym(handle, symbol);
    };
    if (void* entry = entry_for(file, stem, lookup)) return entry;
    char symbol[3 * protocol::name_width + 2];
    if (stem > protocol::name_width || entry_name(file, stem, symbol, sizeof symbol) == 0) {
        why = "no entry named after the program";
        return nullptr;
    }
    const char* names[2];
    void* addresses[2];
    const size_t found = defined_ignoring_case(defined, symbol, names, addresses);
    if (found == 1) return addresses[0];
    if (found == 0) {
        why = "no entry named after the program";
        return nullptr;
    }
    char* two = run_state().entry_refusal.two_entries;
    snprintf(two, sizeof EntryRefusal::two_entries,
             "two entries named after the program, %s and %s", names[0], names[1]);
    why = two;
    return nullptr;
}

}  // namespace

Module* loaded_module(const char* name, size_t size) {
    const size_t base = base_start(name, size);
    const char* bare = name + base;
    const size_t bare_size = size - base;
    const size_t stem = bare_stem(bare, bare_size);
    const bool exact = stem != bare_size;
    if (loaded().named_room == 0) return nullptr;
    for (Module* module = slot_of(bare, stem); module != nullptr; module = module->next_named) {
        const size_t compared =
            exact ? module->file_size : bare_stem(module->file, module->file_size);
        if (same_name(module->file, compared, bare, bare_size)) return module;
    }
    return nullptr;
}

void* loaded_entry(const char* name, size_t size, Module** definer) {
    // The names are made once; each module's own hash table then answers.
    const auto in_any_module = [definer](const char* symbol) -> void* {
        for (size_t i = 0; i < loaded().module_count; ++i) {
            if (void* entry = defined_symbol(loaded().modules[i]->defined, symbol)) {
                if (definer != nullptr) *definer = loaded().modules[i];
                return entry;
            }
        }
        return nullptr;
    };
    return entry_for(name, size, in_any_module);
}

Module* module_holding(const void* address) {
    // Most often the module's own entry: no need to ask the loader.
    for (size_t i = 0; i < loaded().module_count; ++i) {
        if (loaded().modules[i]->entry == address) return loaded().modules[i];
    }
    Dl_info info;
    if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
    for (size_t i = 0; i < loaded().module_count; ++i) {
        if (loaded().modules[i]->defined.base == reinterpret_cast<uintptr_t>(info.dli_fbase))
            return loaded().modules[i];
    }
    return nullptr;
}

Module* load_module(const ProgramImage& image) {
    FileIdentity identity = {};
    int anonymous_name = -1;
    const char* why = "";
    void* handle = open_module(image, identity, anonymous_name, why);
    if (handle == nullptr) {
        report("cannot load", image.file, image.file_size, why);
        return nullptr;
    }
    SymbolTable defined;
    read_symbol_table(handle, defined);
    void* entry = find_entry(handle, defined, image.file, image.file_size, why);
    if (entry == nullptr) {
        report("cannot load", image.file, image.file_size, why);
        unload(handle, identity, anonymous_name);
        return nullptr;
    }
    char* path = absolute_copy(image.from_library() ? image.library_path : image.path);
    Module* added = path == nullptr ? nullptr : new_module();
    if (added == nullptr) {
        report("cannot load", image.file, image.file_size, "out of memory");
        free(path);
        unload(handle, identity, anonymous_name);
        return nullptr;
    }
    Module& module = *added;
    memcpy(module.file, image.file, image.file_size);
    module.file_size = image.file_size;
    module.handle = handle;
    module.entry = entry;
    module.defined = defined;
    module.cobol = false;
    module.on_libcob = false;
    module.identity = identity;
    module.anonymous_name = anonymous_name;
    module.library = image.library;
    module.path = path;
    chain(module);
    return &module;
}

void remove_module(Module& module) {
    unload(module.handle, module.identity, module.anonymous_name);
    unchain(module);
    size_t index = 0;
    while (loaded().modules[index] != &module) ++index;
    memmove(loaded().modules + index, loaded().modules + index + 1,
            (loaded().module_count - index - 1) * sizeof *loaded().modules);
    --loaded().module_count;
    free(module.path);
    free(&module);
}

void remove_modules_of(uint32_t library) {
    for (size_t i = loaded().module_count; i > 0; --i) {
        Module& module = *loaded().modules[i - 1];
        if (module.library == library && !module.cobol) remove_module(module);
    }
}

}  // namespace coblib
