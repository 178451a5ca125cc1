#include "runtime/posix/programs.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/archive.h"
#include "runtime/posix/cobol.h"
#include "runtime/posix/names.h"

extern char** environ;

namespace coblib {

namespace {

constexpr size_t library_max = 16;
constexpr size_t module_max = 32;
constexpr size_t name_max = 64;
constexpr size_t text_max = 128;

struct Library {
    char name[name_max];
    size_t name_size;
    runtime::ArchiveBytes bytes;
};

struct Module {
    char file[runtime::archive_name_max + 1];
    size_t file_size;
    void* handle;
    void* entry;
    bool cobol;
    // The anonymous file a member was loaded from, or -1.
    int fd;
    // The mapping of the library the module came from, or null.
    const uint8_t* library;
};

// Newest last.
Library libraries[library_max];
size_t library_count = 0;
Module modules[module_max];
size_t module_count = 0;

enum class Kind { unknown, module, executable };

// The bytes of one program file: a library member, or a file mapped for the look.
struct Image {
    const uint8_t* data;
    size_t size;
    char file[runtime::archive_name_max + 1];
    size_t file_size;
    bool from_library;
    // The library's mapping, when the image is one of its members.
    const uint8_t* library;
    Path path;
};

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile() { release(); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps a readable, non-empty regular file; false when it cannot.
    bool map(const char* path) {
        release();
        // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
        const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return false;
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
            static_cast<uint64_t>(info.st_size) <= UINT32_MAX) {
            void* address = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ,
                                 MAP_PRIVATE, fd, 0);
            if (address != MAP_FAILED) {
                data_ = static_cast<const uint8_t*>(address);
                size_ = static_cast<size_t>(info.st_size);
            }
        }
        close(fd);
        return data_ != nullptr;
    }
    void release() {
        if (data_ != nullptr) munmap(const_cast<uint8_t*>(data_), size_);
        data_ = nullptr;
        size_ = 0;
    }
    // The mapping now belongs to the caller.
    void keep() {
        data_ = nullptr;
        size_ = 0;
    }

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

void report(const char* what, const char* name, size_t size, const char* why) {
    fflush(stdout);
    fprintf(stderr, "coblib: %s %.*s: %s\n", what, static_cast<int>(size), name, why);
}

size_t stem_size(const char* file, size_t size) {
    for (size_t i = size; i > 0; --i) {
        if (file[i - 1] == '.') return i - 1;
    }
    return size;
}

Library* find_library(const char* name, size_t size) {
    const size_t base = base_start(name, size);
    for (size_t i = library_count; i > 0; --i) {
        Library& library = libraries[i - 1];
        if (same_name(library.name, library.name_size, name + base, size - base)) return &library;
    }
    return nullptr;
}

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t* p) { return read16(p) | static_cast<uint32_t>(read16(p + 2)) << 16; }
uint64_t read64(const uint8_t* p) { return read32(p) | static_cast<uint64_t>(read32(p + 4)) << 32; }

// A shared object without an interpreter is a module; an ELF program or a
// script is an executable.
Kind classify(const uint8_t* data, size_t size) {
    if (size >= 2 && data[0] == '#' && data[1] == '!') return Kind::executable;
    if (size < 64 || memcmp(data, "\x7f" "ELF", 4) != 0 || data[5] != 1) return Kind::unknown;
    constexpr uint16_t et_exec = 2, et_dyn = 3;
    constexpr uint32_t pt_interp = 3;
    const uint16_t type = read16(data + 16);
    if (type == et_exec) return Kind::executable;
    if (type != et_dyn) return Kind::unknown;
    const bool wide = data[4] == 2;
    const uint64_t table = wide ? read64(data + 32) : read32(data + 28);
    const uint16_t entry_size = read16(data + (wide ? 54 : 42));
    const uint16_t count = read16(data + (wide ? 56 : 44));
    if (entry_size < 4 || table > size || count > (size - table) / entry_size) return Kind::unknown;
    for (uint16_t i = 0; i < count; ++i) {
        if (read32(data + table + static_cast<uint64_t>(i) * entry_size) == pt_interp) {
            return Kind::executable;
        }
    }
    return Kind::module;
}

bool member_image(const char* name, size_t size, Image& image) {
    for (size_t i = library_count; i > 0; --i) {
        const runtime::ArchiveBytes& bytes = libraries[i - 1].bytes;
        runtime::ArchiveReader reader(runtime::memory_source(bytes));
        runtime::ArchiveError error;
        runtime::ArchiveMember member;
        if (!reader.open(error) || !reader.find(name, size, member, error)) continue;
        image.data = bytes.data + member.data_offset;
        image.size = member.data_size;
        memcpy(image.file, member.name, member.name_size + 1);
        image.file_size = member.name_size;
        image.from_library = true;
        image.library = bytes.data;
        return true;
    }
    return false;
}

bool file_image(const char* name, size_t size, Image& image, MappedFile& file) {
    if (!resolve_file(name, size, image.path)) return false;
    const size_t path_size = strlen(image.path.text);
    const size_t base = base_start(image.path.text, path_size);
    image.file_size = path_size - base;
    if (image.file_size > runtime::archive_name_max || !file.map(image.path.text)) return false;
    image.data = file.data();
    image.size = file.size();
    memcpy(image.file, image.path.text + base, image.file_size + 1);
    image.from_library = false;
    image.library = nullptr;
    return true;
}

// Holds the candidate names of a program: the name itself, or, without an
// extension, the name with .GNT and then with .INT.
struct Candidates {
    char names[2][name_max + 4];
    size_t sizes[2];
    size_t count;
};

bool candidates_of(const char* name, size_t size, Candidates& candidates) {
    if (size == 0 || size > name_max) return false;
    if (has_extension(name, size)) {
        memcpy(candidates.names[0], name, size);
        candidates.sizes[0] = size;
        candidates.count = 1;
        return true;
    }
    const char* extensions[2] = {".GNT", ".INT"};
    for (size_t i = 0; i < 2; ++i) {
        memcpy(candidates.names[i], name, size);
        memcpy(candidates.names[i] + size, extensions[i], 4);
        candidates.sizes[i] = size + 4;
    }
    candidates.count = 2;
    return true;
}

// Finds the program's bytes; `file` holds them when they are a file's.
bool find_image(const char* name, size_t size, Image& image, MappedFile& file) {
    Candidates candidates;
    if (!candidates_of(name, size, candidates)) return false;
    for (size_t i = 0; i < candidates.count; ++i) {
        if (member_image(candidates.names[i], candidates.sizes[i], image)) return true;
        if (file_image(candidates.names[i], candidates.sizes[i], image, file)) return true;
    }
    return false;
}

// An unlinked temporary file stands in where the kernel has no memfd_create.
int anonymous_file(const char* name, unsigned flags) {
    const int fd = memfd_create(name, flags);
    if (fd >= 0 || errno != ENOSYS) return fd;
    const int cloexec = (flags & MFD_CLOEXEC) != 0 ? O_CLOEXEC : 0;
    return open("/tmp", O_TMPFILE | O_RDWR | cloexec, 0700);
}

// A file the loader or exec can reach: the member's bytes in an anonymous file.
int anonymous_copy(const Image& image, unsigned flags) {
    const int fd = anonymous_file(image.file, flags);
    if (fd < 0) return -1;
    size_t written = 0;
    while (written < image.size) {
        const ssize_t n = write(fd, image.data + written, image.size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            return -1;
        }
        written += static_cast<size_t>(n);
    }
    return fd;
}

// A module's own dependencies answer its symbol lookups first: loading
// libcob and its dependencies then takes about a third less time. The
// sanitizers' run-time cannot work with it, so their builds go without.
constexpr int kModuleFlags = RTLD_LAZY | RTLD_LOCAL | (COBLIB_DEEPBIND ? RTLD_DEEPBIND : 0);

// The loader knows a module by its path, so a member's anonymous file stays
// open while the module is loaded: no later member can get the same path.
void* open_module(const Image& image, int& fd) {
    fd = -1;
    if (!image.from_library) return dlopen(image.path.text, kModuleFlags);
    fd = anonymous_copy(image, MFD_CLOEXEC);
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

void unload(Module& module) {
    dlclose(module.handle);
    if (module.fd >= 0) close(module.fd);
}

char fold(char c, int how) {
    if (how == 1 && c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (how == 2 && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

// The entry is named after the program file: as written, upper case, lower case.
void* find_entry(void* handle, const char* file, size_t file_size) {
    char symbol[name_max + 1];
    const size_t size = stem_size(file, file_size);
    if (size == 0 || size > name_max) return nullptr;
    for (int how = 0; how < 3; ++how) {
        for (size_t i = 0; i < size; ++i) symbol[i] = fold(file[i], how);
        symbol[size] = '\0';
        if (void* entry = dlsym(handle, symbol)) return entry;
    }
    return nullptr;
}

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

Module* load_module(const Image& image) {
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
        Module failed{{}, 0, handle, nullptr, false, fd, nullptr};
        unload(failed);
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

// A module already loaded, or the program's module loaded now; `image` and
// `kind` tell about the file when it had to be looked at.
Module* module_for(const char* name, size_t size, Kind& kind, Image& image, MappedFile& file) {
    if (Module* module = loaded_module(name, size)) {
        kind = Kind::module;
        return module;
    }
    if (!find_image(name, size, image, file)) {
        kind = Kind::unknown;
        return nullptr;
    }
    kind = classify(image.data, image.size);
    if (kind == Kind::unknown) {
        report("cannot load", image.file, image.file_size, "neither a module nor an executable");
    }
    return kind == Kind::module ? load_module(image) : nullptr;
}

using Entry0 = int (*)();
template <typename... Pointers>
int call_with(void* entry, Pointers... items) {
    return reinterpret_cast<int (*)(Pointers...)>(entry)(items...);
}

int call_entry(void* entry, void* const* p, size_t count) {
    switch (count) {
    case 0: return reinterpret_cast<Entry0>(entry)();
    case 1: return call_with(entry, p[0]);
    case 2: return call_with(entry, p[0], p[1]);
    case 3: return call_with(entry, p[0], p[1], p[2]);
    case 4: return call_with(entry, p[0], p[1], p[2], p[3]);
    case 5: return call_with(entry, p[0], p[1], p[2], p[3], p[4]);
    case 6: return call_with(entry, p[0], p[1], p[2], p[3], p[4], p[5]);
    case 7: return call_with(entry, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
    case 8: return call_with(entry, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    case 9: return call_with(entry, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    default: return call_with(entry, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]);
    }
}

// The handed-on text the current program sees; kept for modules called later.
char handed_on[text_max];
size_t handed_on_size = 0;

void enter(Module& module, const char* text, size_t text_size) {
    if (prepare_cobol(module.handle, module.file, stem_size(module.file, module.file_size), text,
                      text_size)) {
        module.cobol = true;
    }
    fflush(stdout);
}

[[noreturn]] void run_module(Module& module, const char* text, size_t text_size) {
    enter(module, text, text_size);
    const int result = call_entry(module.entry, nullptr, 0);
    stop_run(static_cast<uint16_t>(result));
}

void start_executable(const Image& image, const char* text, size_t text_size) {
    char words[text_max + 1];
    char* argv[2 + text_max / 2 + 1];
    int argc = 0;
    argv[argc++] = image.from_library ? const_cast<char*>(image.file) : const_cast<char*>(image.path.text);
    memcpy(words, text, text_size);
    words[text_size] = '\0';
    argc = split_words(words, text_size, argv, argc);
    argv[argc] = nullptr;
    fflush(stdout);
    if (!image.from_library) {
        execv(image.path.text, argv);
    } else {
        // Not close-on-exec: a script's interpreter reads it through /dev/fd.
        const int fd = anonymous_copy(image, 0);
        if (fd >= 0) {
            fexecve(fd, argv, environ);
            const int failure = errno;
            close(fd);
            errno = failure;
        }
    }
    report("cannot start", image.file, image.file_size, strerror(errno));
}

}  // namespace

bool load_library(const char* name, size_t size) {
    if (library_loaded(name, size)) return true;
    if (library_count == library_max || size > name_max) return false;
    Path path;
    if (!resolve_file(name, size, path)) return false;
    MappedFile file;
    if (!file.map(path.text)) {
        report("cannot read library", name, size, "not a readable, non-empty regular file");
        return false;
    }
    Library& library = libraries[library_count];
    library.bytes = runtime::ArchiveBytes{file.data(), static_cast<uint32_t>(file.size())};
    runtime::ArchiveReader reader(runtime::memory_source(library.bytes));
    runtime::ArchiveError error;
    if (!reader.open(error) || !reader.check(error)) {
        report("corrupt library", name, size, error.message);
        return false;
    }
    const size_t base = base_start(name, size);
    memcpy(library.name, name + base, size - base);
    library.name_size = size - base;
    file.keep();
    ++library_count;
    return true;
}

bool library_loaded(const char* name, size_t size) { return find_library(name, size) != nullptr; }

bool library_has(const char* library_name, size_t library_size, const char* program,
                 size_t program_size) {
    const Library* library = find_library(library_name, library_size);
    Candidates candidates;
    if (library == nullptr || !candidates_of(program, program_size, candidates)) return false;
    runtime::ArchiveReader reader(runtime::memory_source(library->bytes));
    runtime::ArchiveError error;
    runtime::ArchiveMember member;
    if (!reader.open(error)) return false;
    for (size_t i = 0; i < candidates.count; ++i) {
        if (reader.find(candidates.names[i], candidates.sizes[i], member, error)) return true;
    }
    return false;
}

void remove_module(Module& module) {
    unload(module);
    const size_t index = static_cast<size_t>(&module - modules);
    memmove(&module, &module + 1, (module_count - index - 1) * sizeof module);
    --module_count;
}

void cancel(const char* name, size_t size) {
    if (Library* library = find_library(name, size)) {
        // A released library takes its programs with it, COBOL ones aside.
        for (size_t i = module_count; i > 0; --i) {
            Module& module = modules[i - 1];
            if (module.library == library->bytes.data && !module.cobol) remove_module(module);
        }
        munmap(const_cast<uint8_t*>(library->bytes.data), library->bytes.size);
        const size_t index = static_cast<size_t>(library - libraries);
        memmove(library, library + 1, (library_count - index - 1) * sizeof *library);
        --library_count;
        return;
    }
    Module* module = loaded_module(name, size);
    // libcob keeps pointers into a COBOL module once entered: it stays loaded.
    if (module == nullptr || module->cobol) return;
    remove_module(*module);
}

CallOutcome call_module(const char* name, size_t size, void* const* items, size_t count) {
    if (count > item_max) return CallOutcome{false, failed_call_value};
    Kind kind;
    Image image;
    MappedFile file;
    Module* module = module_for(name, size, kind, image, file);
    if (kind == Kind::executable) {
        report("cannot call", image.file, image.file_size, "an executable can only be started");
    }
    if (module == nullptr) return CallOutcome{false, failed_call_value};
    enter(*module, handed_on, handed_on_size);
    return CallOutcome{true, call_entry(module->entry, items, count)};
}

void start(const char* name, size_t size, const char* text, size_t text_size) {
    if (text_size > text_max) text_size = text_max;
    memcpy(handed_on, text, text_size);
    handed_on_size = text_size;
    Kind kind;
    Image image;
    MappedFile file;
    Module* module = module_for(name, size, kind, image, file);
    if (module != nullptr) {
        file.release();
        run_module(*module, handed_on, handed_on_size);
    }
    if (kind == Kind::executable) start_executable(image, handed_on, handed_on_size);
}

void stop_run(uint16_t code) { end_process(code > 255 ? 255 : code); }

}  // namespace coblib
