#pragma once
// The loaded modules: shared objects the run-time has opened, each with the
// entry named after its program file.

#include <stddef.h>
#include <stdint.h>

#include "runtime/archive.h"
#include "runtime/posix/loading/elf_dynamic.h"
#include "runtime/posix/loading/object_loader.h"
#include "runtime/posix/loading/program_image.h"

namespace coblib {

struct Module {
    char file[runtime::archive_name_max + 1];
    size_t file_size;
    void* handle;
    void* entry;
    // What the module defines itself: its programs and ENTRY points.
    SymbolTable defined;
    // libcob may hold pointers into the module (it was entered on libcob, or
    // handed to a COBOL CALL): it is never unloaded.
    bool cobol;
    // Its code is linked with libcob: looked up once, when loaded, by the
    // caller of load_module, which binds its COBOL calls then.
    bool on_libcob;
    // The file the loader mapped it from.
    FileIdentity identity;
    // The /proc/self/fd number the loader knows it by, when loaded from an anonymous copy; else -1.
    int anonymous_name;
    // The library the module came from, or 0.
    uint32_t library;
    // Where it was loaded from, absolute: the file's path, or its library's.
    char* path;
    // The next module whose name falls in the same slot of the table of names.
    Module* next_named;
};

// The loaded module whose file `name` names: exactly when `name` has an
// extension, else by the file's name without its extension; the one loaded
// first when several match. Found by a hash of the name, whatever the
// number of modules loaded.
Module* loaded_module(const char* name, size_t size);
// The entry named `name` (under cobc's naming of entries) that a loaded
// module defines itself: a program compiled into it, or an ENTRY point.
// `definer`, when given, gets the module that defines it.
void* loaded_entry(const char* name, size_t size, Module** definer = nullptr);
// The loaded module whose code holds `address`, or null.
Module* module_holding(const void* address);
// Loads the image as a module; null, with the reason on standard error, when it cannot.
Module* load_module(const ProgramImage& image);
void remove_module(Module& module);
// Removes the modules loaded from the library, but those on libcob,
// which keeps pointers into a COBOL module once entered.
void remove_modules_of(uint32_t library);

}  // namespace coblib
