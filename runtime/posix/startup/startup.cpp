// The launcher executable's start-up: binds the run-time and runs TRIGGER under it.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/launcher.h"
#include "runtime/posix/coblib_api.h"
#include "runtime/posix/loading/elf_extent.h"
#include "runtime/posix/startup/launcher_binding.h"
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

[[noreturn]] void not_installed() {
    static const char message[] = "Cobol run time library not installed\r\n";
    say(message, sizeof message - 1);
    exit(4);
}

void trigger(const coblib_services* table) {
    // A run-time of another build would be called through pointers it does not have.
    if (table->version != COBLIB_SERVICES_VERSION || table->size != sizeof *table) {
        char line[160];
        const int size = snprintf(line, sizeof line,
                                  "coblib: the run-time's services are version %u (%u bytes), "
                                  "this launcher's version %u (%zu bytes)\n",
                                  static_cast<unsigned>(table->version),
                                  static_cast<unsigned>(table->size), COBLIB_SERVICES_VERSION,
                                  sizeof *table);
        say(line, static_cast<size_t>(size));
        not_installed();
    }
    coblib::CoblibServices services(*table);
    launcher::trigger(services);
}

// A run-time anyone could have replaced is not loaded as code, as ssh refuses
// a key with loose modes.
const char* loose_modes(const struct stat& file, const char* path) {
    if ((file.st_mode & S_IWOTH) != 0) return "anyone may write to it";
    char folder[PATH_MAX];
    const size_t folder_size = static_cast<size_t>(strrchr(path, '/') - path);
    memcpy(folder, path, folder_size);
    folder[folder_size] = '\0';
    struct stat info;
    if (stat(folder_size == 0 ? "/" : folder, &info) == 0 && (info.st_mode & S_IWOTH) != 0 &&
        (info.st_mode & S_ISVTX) == 0) {
        return "anyone may write to its folder, which has no sticky bit";
    }
    return nullptr;
}

// Loaded from the descriptor that was checked, so that a file swapped in
// between (a FIFO, another file) is never what the loader opens.
void* load_runtime(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat info;
    const char* refused = nullptr;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (refused = loose_modes(info, path)) != nullptr ||
        coblib::elf_extent(fd, static_cast<uint64_t>(info.st_size)) != coblib::ElfExtent::inside) {
        if (refused != nullptr) {
            char line[PATH_MAX + 100];
            const int size =
                snprintf(line, sizeof line, "coblib: not loading %s: %s\n", path, refused);
            say(line, static_cast<size_t>(size) < sizeof line ? static_cast<size_t>(size)
                                                               : sizeof line - 1);
        }
        close(fd);
        return nullptr;
    }
    char loaded[32];
    snprintf(loaded, sizeof loaded, "/proc/self/fd/%d", fd);
    // The loader knows the run-time by that path: the descriptor stays open
    // for the run, so that no later file opened as it is taken for it.
    void* handle = dlopen(loaded, RTLD_LAZY | RTLD_GLOBAL);
    if (handle == nullptr) close(fd);
    return handle;
}

Entry bind_runtime() {
    char entry[sizeof entry_name.bytes];
    restore(entry_name, entry);
    if (void* resident = dlsym(RTLD_DEFAULT, entry)) return reinterpret_cast<Entry>(resident);
    char file[sizeof runtime_file.bytes];
    restore(runtime_file, file);
    coblib::Path path;
    if (!coblib::find_runtime_file(file, getenv("PATH"), path)) return nullptr;
    void* handle = load_runtime(path.text);
    if (handle == nullptr) return nullptr;
    return reinterpret_cast<Entry>(dlsym(handle, entry));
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
    if (entry == nullptr) not_installed();
    return entry(argc, argv, trigger);
}

extern "C" void __cxa_pure_virtual() { abort(); }
