#include "runtime/posix/cobol/libcob_version.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "runtime/posix/run_state.h"

namespace coblib {

namespace {

// libcob 3 names itself through libcob_version(); 4.0-early has no such
// call, and is known by the name it is loaded by (its soname).
const LibcobVersion versions[] = {
    {"3.1", 41, 42},
    {"3.2", 62, 63},
};
const LibcobVersion early_four = {"4.0-early", 41, 42};
constexpr const char early_four_soname[] = "libcob.so.5";

// "3.1" names 3.1 and each of its patch levels (3.1.2), not 3.10.
bool names_release(const char* text, const char* release) {
    const size_t size = strlen(release);
    return strncmp(text, release, size) == 0 && (text[size] == '\0' || text[size] == '.');
}

const char* base_name(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

const char* loaded_name(const void* libcob) {
    Dl_info info;
    if (libcob == nullptr || dladdr(libcob, &info) == 0 || info.dli_fname == nullptr)
        return "libcob";
    return base_name(info.dli_fname);
}

// Whether the libcob met first is still loaded: unloaded with the only
// module that brought it in, it is not a libcob the run is on.
bool still_loaded(const void* init) {
    Dl_info info;
    return dladdr(init, &info) != 0 && info.dli_saddr == init && info.dli_sname != nullptr &&
           strcmp(info.dli_sname, "cob_init") == 0;
}

FirstLibcob& first() { return run_state().first_libcob; }

}  // namespace

const LibcobVersion* libcob_version_of(void* handle, const char*& name) {
    using VersionCall = const char* (*)();
    if (const auto version = reinterpret_cast<VersionCall>(dlsym(handle, "libcob_version"))) {
        const char* text = version();
        name = text == nullptr ? "(unnamed)" : text;
        for (const LibcobVersion& known : versions) {
            if (names_release(name, known.name)) return &known;
        }
        return nullptr;
    }
    const char* file = loaded_name(dlsym(handle, "cob_init"));
    if (strcmp(file, early_four_soname) == 0) {
        name = early_four.name;
        return &early_four;
    }
    name = file;
    return nullptr;
}

const char* libcob_mismatch(void* handle, const void* init) {
    if (init == first().first_init) return nullptr;
    const char* name = nullptr;
    const LibcobVersion* version = libcob_version_of(handle, name);
    char(&why)[160] = first().refused;
    if (first().first_init == nullptr || !still_loaded(first().first_init)) {
        // Its structures could be laid out otherwise than those read here.
        if (version == nullptr) {
            snprintf(why, sizeof why, "libcob %s is not a version this run-time knows", name);
            return why;
        }
        first().first_init = init;
        first().first_version = version;
        snprintf(first().first_name, sizeof first().first_name, "%s", name);
        return nullptr;
    }
    snprintf(why, sizeof why, "version mismatch: built for libcob %s, and this run is on libcob %s",
             name, first().first_name);
    return why;
}

const LibcobVersion* run_libcob_version(const char*& name) {
    name = first().first_name;
    return first().first_version;
}

}  // namespace coblib
