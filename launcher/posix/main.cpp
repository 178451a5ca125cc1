// The launcher executable's start-up: binds the run-time and runs TRIGGER under it.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/launcher.h"
#include "launcher/posix/services.h"
#include "runtime/posix/coblib_api.h"
#include "runtime/posix/escape.h"
#include "runtime/posix/files/trust.h"
#include "runtime/posix/loading/checked_file.h"
#include "runtime/posix/loading/elf_extent.h"
#include "runtime/posix/loading/object_loader.h"
#include "runtime/posix/search/runtime_search.h"

namespace {

using Entry = int (*)(int, char**, coblib_program);

template <size_t N>
struct Inverted {
    unsigned char bytes[N];
};

template <size_t N>
consteval Inverted<N> invert(const char (&text)[N]) {
    Inverted<N> out{};
    for (size_t i = 0; i < N; ++i) out.bytes[i] = static_cast<unsigned char>(~text[i]);
    return out;
}

// Kept inverted so that the names do not show in the executable's strings.
constexpr Inverted runtime_file = invert("COBLIB.DLE");
constexpr Inverted entry_name = invert("COBRUN");

// Read through a volatile pointer, so the compiler cannot fold the plain text back in.
template <size_t N>
void restore(const Inverted<N>& inverted, char (&out)[N]) {
    const volatile unsigned char* bytes = inverted.bytes;
    for (size_t i = 0; i < N; ++i) out[i] = static_cast<char>(~bytes[i]);
}

void say(const char* text, size_t size) {
    // Nothing is left to tell a failed write to.
    (void)!write(STDERR_FILENO, text, size);
}

// Why the run-time found was not taken, for the line after the system's own:
// room for each byte of a path taken as four (escape.h).
struct Refusal {
    static constexpr size_t raw_room = PATH_MAX + 300;
    char text[4 * raw_room];
};

// The first line is the system's own, byte for byte; a run-time that was
// found and refused has its reason on the second.
[[noreturn, gnu::noinline, gnu::cold]] void not_installed(const Refusal* why = nullptr) {
    static const char message[] = "Cobol run time library not installed\r\n";
    char lines[sizeof message + sizeof why->text + 1];
    size_t size = sizeof message - 1;
    memcpy(lines, message, size);
    if (why != nullptr) {
        const size_t reason = strnlen(why->text, sizeof why->text - 1);
        memcpy(lines + size, why->text, reason);
        size += reason;
        lines[size++] = '\n';
    }
    say(lines, size);
    exit(4);
}

// A refusal is formatted only once it is one: its buffers stay off the
// stack of every launch that has none.
[[noreturn, gnu::noinline, gnu::cold]] __attribute__((format(printf, 1, 2))) void refuse(
    const char* format, ...) {
    Refusal why;
    va_list parts;
    va_start(parts, format);
    vsnprintf(why.text, Refusal::raw_room, format, parts);
    va_end(parts);
    const size_t size = strlen(why.text);
    why.text[coblib::escape_control_bytes(why.text, size,
                                          coblib::count_control_bytes(why.text, size))] = '\0';
    not_installed(&why);
}

[[noreturn, gnu::noinline, gnu::cold]] void refuse_errno(const char* path) {
    refuse("coblib: cannot load %s: %s", path, strerror(errno));
}

[[noreturn, gnu::noinline, gnu::cold]] void refuse_services(const coblib_services* table) {
    refuse(
        "coblib: the run-time's services are version %u (%u bytes), "
        "this launcher's version %u (%zu bytes)",
        static_cast<unsigned>(table->version), static_cast<unsigned>(table->size),
        COBLIB_SERVICES_VERSION, sizeof *table);
}

void trigger(const coblib_services* table) {
    // A run-time of another build would be called through pointers it does not have.
    if (table->version != COBLIB_SERVICES_VERSION || table->size != sizeof *table) {
        refuse_services(table);
    }
    coblib::CoblibServices services(*table);
    launcher::trigger(services);
}

// The loader's own words, without the path it puts in front.
const char* without_path(const char* text, const char* real) {
    const size_t size = strlen(real);
    if (strncmp(text, real, size) == 0 && strncmp(text + size, ": ", 2) == 0)
        return text + size + 2;
    return text;
}

const char* extent_reason(coblib::ElfExtent extent) {
    return extent == coblib::ElfExtent::cut_short ? "cut short" : "not a shared object";
}

// Nothing of the run-time is in a process that is still binding it.
bool holds_nothing(void*, coblib::FileIdentity&) { return false; }

constexpr int check_flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;

// A file found in the current folder and not a symbolic link (O_NOFOLLOW)
// is in the folder getcwd names, which is real: realpath would learn no
// more from its readlink. -1 where that does not hold. `real` has room
// for PATH_MAX bytes.
int open_in_current_folder(const char* path, char* real) {
    if (strncmp(path, "./", 2) != 0 || strchr(path + 2, '/') != nullptr) return -1;
    const int fd = open(path, check_flags);
    if (fd < 0) return -1;
    const size_t name_size = strlen(path + 1);
    if (getcwd(real, PATH_MAX) != nullptr && real[0] == '/') {
        // The root folder ends in its slash already.
        const size_t folder_size = real[1] == '\0' ? 0 : strlen(real);
        if (folder_size + name_size < PATH_MAX) {
            memcpy(real + folder_size, path + 1, name_size + 1);
            return fd;
        }
    }
    close(fd);
    return -1;
}

// The file opened by its real path, which goes into `real`; a failure ends the launch.
int open_real(const char* path, char* real) {
    int fd = open_in_current_folder(path, real);
    if (fd >= 0) return fd;
    if (realpath(path, real) != nullptr) fd = open(real, check_flags);
    if (fd < 0) refuse_errno(path);
    return fd;
}

// Checked by its real path, as ssh checks a key: the file and every folder
// above it (trust.h); a symbolic link in a trusted folder to a file in a
// loose one is refused as the file found there directly would be. It is
// loaded by that path once its descriptor is closed, so that it holds none,
// and the file the loader took is then checked to be the one checked. A
// refusal ends the launch here; null when the file was replaced meanwhile.
void* load_trusted(const char* path) {
    // On the heap, which the loader uses next anyway: their room on the
    // stack, or in static memory, would be pages more touched.
    auto* real = static_cast<char*>(malloc(PATH_MAX));
    auto* distrust = static_cast<coblib::Distrust*>(malloc(sizeof(coblib::Distrust)));
    if (real == nullptr || distrust == nullptr) {
        refuse("coblib: cannot load %s: %s", path, strerror(ENOMEM));
    }
    const int fd = open_real(path, real);
    struct stat checked;
    coblib::ElfExtent extent = coblib::ElfExtent::not_elf;
    if (fstat(fd, &checked) != 0) {
        refuse_errno(path);
    } else if (!S_ISREG(checked.st_mode)) {
        refuse("coblib: cannot load %s: not a regular file", path);
    } else if (!coblib::trusted_file(real, checked, *distrust)) {
        refuse("coblib: not loading %s: %s", path, distrust->text);
    } else if ((extent = coblib::elf_extent(fd, static_cast<uint64_t>(checked.st_size))) !=
               coblib::ElfExtent::inside) {
        refuse("coblib: cannot load %s: %s", path, extent_reason(extent));
    }
    free(distrust);
    close(fd);
    const char* reason = nullptr;
    void* handle = coblib::load_checked(real, coblib::identity_of(checked), RTLD_LAZY | RTLD_GLOBAL,
                                        holds_nothing, coblib::FifoGuard::timer, reason);
    if (handle == nullptr && reason != coblib::changed_while_read) {
        refuse("coblib: cannot load %s: %s", path, without_path(reason, real));
    }
    free(real);
    return handle;
}

// A run-time replaced by rename while it was loaded is checked afresh: a
// deployment by rename must never fail a launch.
void* load_runtime(const char* path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (void* handle = load_trusted(path)) return handle;
    }
    refuse("coblib: not loading %s: replaced while it was loaded", path);
}

Entry bind_runtime() {
    char entry[sizeof entry_name.bytes];
    restore(entry_name, entry);
    if (void* resident = dlsym(RTLD_DEFAULT, entry)) return reinterpret_cast<Entry>(resident);
    char file[sizeof runtime_file.bytes];
    restore(runtime_file, file);
    // On the heap, which the loader uses next anyway: not a page more of stack.
    auto* path = static_cast<coblib::Path*>(malloc(sizeof(coblib::Path)));
    if (path == nullptr) refuse("coblib: cannot load %s: %s", file, strerror(ENOMEM));
    if (!coblib::find_runtime_file(file, getenv("PATH"), *path)) not_installed();
    void* handle = load_runtime(path->text);
    void* found = dlsym(handle, entry);
    // The entry's name is kept out of the executable's strings.
    if (found == nullptr) refuse("coblib: cannot load %s: it has no run-time entry", path->text);
    free(path);
    return reinterpret_cast<Entry>(found);
}

// A closed standard descriptor would be the next one opened, and what the
// run-time opens would then pass for the program's input or output.
void fill_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDWR);
    }
}

}  // namespace

int main(int argc, char** argv) {
    fill_standard_descriptors();
    const Entry entry = bind_runtime();
    return entry(argc, argv, trigger);
}

extern "C" void __cxa_pure_virtual() { abort(); }
