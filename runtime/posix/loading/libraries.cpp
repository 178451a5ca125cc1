#include "runtime/posix/loading/libraries.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "runtime/posix/loading/byte_source.h"
#include "runtime/posix/loading/checked_file.h"
#include "runtime/posix/loading/member_cache.h"
#include "runtime/posix/loading/member_index.h"
#include "runtime/posix/messages.h"
#include "runtime/posix/room.h"
#include "runtime/posix/run_state.h"
#include "runtime/protocol.h"

namespace coblib {

struct Library {
    char name[protocol::name_width];
    size_t name_size;
    // The library file, open while it is loaded: its member table and every
    // member copied out are read from it. A file changed since the table was
    // read is read again from its path; one replaced by a rename is still
    // the file that was read.
    int fd;
    struct stat state;
    uint32_t id;
    MemberIndex index;
    // On a file system mounted noexec: its programs are not run either.
    bool noexec;
    // Absolute, on the heap: what a member's module says it was loaded from.
    char* path;
    const LibraryFiles* files;
};

namespace {

bool read_library(const void* context, uint32_t offset, void* out, uint32_t size) {
    return static_cast<const ByteSource*>(context)->read(offset, static_cast<uint8_t*>(out), size);
}

// The archive reader over an open library file; `file` outlives it.
runtime::ArchiveSource archive_source(const ByteSource& file) {
    return runtime::ArchiveSource{&file, read_library, static_cast<uint32_t>(file.size())};
}

LoadedLibraries& loaded() { return run_state().libraries; }

bool make_room() {
    return reserve(loaded().libraries, loaded().library_room, loaded().library_count + 1);
}

Library* find_library(const char* name, size_t size) {
    const size_t base = base_start(name, size);
    for (size_t i = loaded().library_count; i > 0; --i) {
        Library& library = loaded().libraries[i - 1];
        if (same_name(library.name, library.name_size, name + base, size - base)) return &library;
    }
    return nullptr;
}

// Whether the walk of a library's headers would read many of them, as its
// size over its first member's tells: such a library's index is kept in the
// member cache. What this reads of the file is what the walk reads first;
// `read_at` is set to the moment before, for the racy rule, from the clock
// that stamps files (the kernel's, not the vDSO's: no page of it is touched).
bool many_members(const ByteSource& bytes, struct timespec& read_at) {
    constexpr uint64_t small = 64 << 10;
    constexpr uint64_t few = 16;
    if (bytes.size() <= small || syscall(SYS_clock_gettime, CLOCK_REALTIME_COARSE, &read_at) != 0) {
        return false;
    }
    runtime::ArchiveReader reader(archive_source(bytes));
    runtime::ArchiveError error;
    runtime::ArchiveMember first;
    if (!reader.open(error) || !reader.next(reader.first(), first, error)) return false;
    return bytes.size() / (uint64_t{first.data_size} + 60) > few;
}

struct Opening {
    CheckedFile& file;
    const LibraryFiles& files;
};

// A library the search finds is opened there: one that may not be taken
// is passed over, one that cannot be opened is the search's answer, and
// its reason is reported.
bool open_library_found(void* context, const char* path) {
    auto& opening = *static_cast<Opening*>(context);
    return opening.file.open_if(path, opening.files.may_take) != CheckedFile::Opened::passed_over;
}

// Reads the member table of the library opened in `file` (or that could
// not be) into `library`; false, with the reason on standard error, when
// it cannot.
bool open_library(CheckedFile& file, const char* name, size_t size, Library& library) {
    if (file.fd() < 0) {
        report("cannot read library", name, size, file.why());
        return false;
    }
    library.index = MemberIndex{};
    library.state = file.info();
    library.noexec = file.on_noexec();
    struct timespec read_at = {};
    const ByteSource bytes(file.fd(), 0, file.size());
    const bool indexed = many_members(bytes, read_at);
    if (indexed && cached_member_index(library.state, library.path, library.index)) {
        library.fd = file.take();
        return true;
    }
    runtime::ArchiveError error;
    if (!library.index.build(archive_source(bytes), error)) {
        report(error.failed ? "corrupt library" : "cannot load library", name, size,
               error.failed ? error.message : "out of memory");
        return false;
    }
    // A table read from two versions of the file could name another member's bytes.
    if (!unchanged_since(file.fd(), library.state)) {
        library.index.release();
        report("cannot read library", name, size, changed_while_read);
        return false;
    }
    if (indexed) keep_member_index(library.state, library.path, library.index, read_at);
    library.fd = file.take();
    return true;
}

// A library whose file was changed in place since its table was read is
// read again; when that fails, it stays as it was, and a member copied out
// of it is refused.
void refresh(Library& library) {
    if (unchanged_since(library.fd, library.state)) return;
    Library fresh = library;
    CheckedFile file;
    Opening opening{file, *library.files};
    if (!open_library_found(&opening, library.path) ||
        !open_library(file, library.name, library.name_size, fresh)) {
        return;
    }
    library.index.release();
    close(library.fd);
    library = fresh;
}

const MemberIndex::Entry* member_of(Library& library, const char* name, size_t size) {
    refresh(library);
    return library.index.find(name, size);
}

}  // namespace

bool load_library(const char* name, size_t size, const LibraryFiles& files) {
    if (library_loaded(name, size)) return true;
    // Its name is kept without its directory, which may be longer (COB_PRE_LOAD's paths).
    if (size - base_start(name, size) > protocol::name_width) return false;
    Path path;
    CheckedFile file;
    Opening opening{file, files};
    if (!files.find(name, size, path, open_library_found, &opening)) return false;
    if (!make_room()) {
        report("cannot load library", name, size, "out of memory");
        return false;
    }
    Library& library = loaded().libraries[loaded().library_count];
    library.path = absolute_copy(path.text);
    if (library.path == nullptr) {
        report("cannot load library", name, size, "out of memory");
        return false;
    }
    if (!open_library(file, name, size, library)) {
        free(library.path);
        return false;
    }
    library.files = &files;
    library.id = ++loaded().last_id;
    const size_t base = base_start(name, size);
    memcpy(library.name, name + base, size - base);
    library.name_size = size - base;
    ++loaded().library_count;
    return true;
}

bool library_loaded(const char* name, size_t size) { return find_library(name, size) != nullptr; }

const char* library_path(const char* name, size_t size) {
    const Library* library = find_library(name, size);
    return library == nullptr ? nullptr : library->path;
}

bool find_member(const char* name, size_t size, ProgramImage& image) {
    for (size_t i = loaded().library_count; i > 0; --i) {
        Library& library = loaded().libraries[i - 1];
        const MemberIndex::Entry* member = member_of(library, name, size);
        if (member == nullptr) continue;
        image.read_from(library.fd, member->data_offset, member->data_size);
        memcpy(image.file, member->name, member->size);
        image.file[member->size] = '\0';
        image.file_size = member->size;
        image.library = library.id;
        image.library_noexec = library.noexec;
        image.library_state = library.state;
        image.library_path = library.path;
        return true;
    }
    return false;
}

bool library_has_member(const char* library_name, size_t library_size, const char* member,
                        size_t member_size) {
    Library* library = find_library(library_name, library_size);
    return library != nullptr && member_of(*library, member, member_size) != nullptr;
}

void each_library(void (*visit)(void* context, const char* name, size_t size, const char* path),
                  void* context) {
    for (size_t i = loaded().library_count; i > 0; --i) {
        const Library& library = loaded().libraries[i - 1];
        visit(context, library.name, library.name_size, library.path);
    }
}

bool release_library(const char* name, size_t size, void (*before)(uint32_t library)) {
    Library* library = find_library(name, size);
    if (library == nullptr) return false;
    before(library->id);
    library->index.release();
    close(library->fd);
    free(library->path);
    const size_t index = static_cast<size_t>(library - loaded().libraries);
    memmove(library, library + 1, (loaded().library_count - index - 1) * sizeof *library);
    --loaded().library_count;
    return true;
}

}  // namespace coblib
