/*
 * Keeps the loaded libraries in one growing array and finds programs in them from bytes already in
 * memory. Loading locates the file, takes in its bytes, builds a member index over them and only
 * then counts the entry; lookups go through that index and never load anything themselves.
 * Searches run from the newest entry to the oldest. An image filled in by a lookup points into its
 * library's bytes, so it is good only until that library is released.
 */
#include "runtime/posix/libraries.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "runtime/posix/checked_file.h"
#include "runtime/posix/member_index.h"
#include "runtime/posix/messages.h"
#include "runtime/posix/program_search.h"
#include "runtime/posix/search_path.h"
#include "runtime/protocol.h"

namespace coblib {

namespace {

struct Library {
    char name[protocol::name_width];
    // The name is kept from base_start on and has no terminator, so this length must go with it.
    size_t name_size;
    // The library as it was read once: the member table and every member
    // copied out come from these same bytes.
    runtime::ArchiveBytes bytes;
    // Finds a member's header position by name; built from `bytes`, and released before them.
    MemberIndex index;
    // On a file system mounted noexec: its programs are not run either.
    bool noexec;
    // Mapped rather than read: too large to read whole at each launch.
    bool mapped;
};

// Libraries up to this size are read whole, once; a larger one is mapped,
// and only the headers and members used are read from it.
constexpr uint64_t read_whole_max = 1 << 20;

// The library's bytes: read into memory, or mapped when it is large.
bool library_bytes(CheckedFile& file, uint8_t*& bytes, bool& mapped) {
    // A file of exactly 1,048,576 bytes is still read; one byte more and it is mapped.
    mapped = file.size() > read_whole_max;
    if (!mapped) return file.read_all(bytes);
    void* address = mmap(nullptr, file.size(), PROT_READ, MAP_PRIVATE, file.fd(), 0);
    if (address == MAP_FAILED) return false;
    // Turns read-ahead off: members are picked from anywhere in the file, and the pages around
    // them would be read for nothing.
    madvise(address, file.size(), MADV_RANDOM);
    bytes = static_cast<uint8_t*>(address);
    return true;
}

// `mapped` must be what library_bytes set for these bytes, since a mapping cannot go to free nor a
// heap block to munmap.
void release_bytes(uint8_t* bytes, uint64_t size, bool mapped) {
    if (mapped) {
        munmap(bytes, size);
    } else {
        free(bytes);
    }
}

// Newest last.
Library* libraries = nullptr;
// Entries below library_count are complete; the slots from there up to library_room are raw
// memory.
size_t library_count = 0;
size_t library_room = 0;

// Room grows 0, 16, 32 and so on. Growing may move the array, so a Library pointer or reference
// taken earlier must not be used afterwards. When realloc fails, the old array and its entries
// stay as they were.
bool make_room() {
    if (library_count < library_room) return true;
    const size_t room = library_room == 0 ? 16 : library_room * 2;
    auto grown = static_cast<Library*>(realloc(libraries, room * sizeof *libraries));
    if (grown == nullptr) return false;
    libraries = grown;
    library_room = room;
    return true;
}

// Compares only from base_start on, so two paths that agree from there count as the same library.
Library* find_library(const char* name, size_t size) {
    const size_t base = base_start(name, size);
    for (size_t i = library_count; i > 0; --i) {
        Library& library = libraries[i - 1];
        if (same_name(library.name, library.name_size, name + base, size - base)) return &library;
    }
    return nullptr;
}

// The index yields the position of the member's header, and the reader then parses that header
// into `member`. False covers both a name not in the index and a header that does not parse.
bool member_of(const Library& library, const char* name, size_t size,
               runtime::ArchiveMember& member) {
    uint32_t header;
    if (!library.index.find(name, size, header)) return false;
    runtime::ArchiveReader reader(runtime::memory_source(library.bytes));
    runtime::ArchiveError error;
    return reader.open(error) && reader.next(header, member, error);
}

}  // namespace

// Loading a library twice succeeds without touching the file again. Until the entry is counted at
// the end, each failure has to release the bytes itself.
bool load_library(const char* name, size_t size) {
    if (library_loaded(name, size)) return true;
    // Checked on the whole name, so the shorter part copied into Library::name below is sure to
    // fit.
    if (size > protocol::name_width) return false;
    Path path;
    if (!resolve_file(name, size, path) && !find_in_search_path(name, size, path)) return false;
    CheckedFile file;
    uint8_t* bytes = nullptr;
    bool mapped = false;
    if (!file.open(path.text) || !library_bytes(file, bytes, mapped)) {
        // `mapped` is set only once the file is open, so errno is used for a failed mmap and the
        // file's own reason for a failed open or read.
        report("cannot read library", name, size, mapped ? strerror(errno) : file.why());
        return false;
    }
    if (!make_room()) {
        release_bytes(bytes, file.size(), mapped);
        report("cannot load library", name, size, "out of memory");
        return false;
    }
    // Filled in beyond the counted entries: if the index cannot be built, the slot is simply used
    // again by the next load.
    Library& library = libraries[library_count];
    library.bytes = runtime::ArchiveBytes{bytes, static_cast<uint32_t>(file.size())};
    library.index = MemberIndex{};
    library.noexec = file.on_noexec();
    library.mapped = mapped;
    runtime::ArchiveError error;
    if (!library.index.build(library.bytes, error)) {
        release_bytes(bytes, file.size(), mapped);
        // A build that fails without error.failed ran out of memory; the library itself is not at
        // fault.
        report(error.failed ? "corrupt library" : "cannot load library", name, size,
               error.failed ? error.message : "out of memory");
        return false;
    }
    const size_t base = base_start(name, size);
    memcpy(library.name, name + base, size - base);
    library.name_size = size - base;
    ++library_count;
    return true;
}

bool library_loaded(const char* name, size_t size) { return find_library(name, size) != nullptr; }

// The first library that has the member wins, so a newer library hides a program of the same name
// in an older one. No bytes are copied: data points into the library.
bool find_member(const char* name, size_t size, ProgramImage& image) {
    for (size_t i = library_count; i > 0; --i) {
        const Library& library = libraries[i - 1];
        runtime::ArchiveMember member;
        if (!member_of(library, name, size, member)) continue;
        image.data = library.bytes.data + member.data_offset;
        image.size = member.data_size;
        memcpy(image.file, member.name, member.name_size + 1);
        image.file_size = member.name_size;
        image.library = library.bytes.data;
        image.library_noexec = library.noexec;
        // The program is in memory, so there is no descriptor to read it from.
        image.fd = -1;
        return true;
    }
    return false;
}

// Tries each candidate name for the program in this one library; false also when the library is
// not loaded.
bool library_has(const char* library_name, size_t library_size, const char* program,
                 size_t program_size) {
    const Library* library = find_library(library_name, library_size);
    Candidates candidates;
    if (library == nullptr || !candidates_of(program, program_size, candidates)) return false;
    runtime::ArchiveMember member;
    for (size_t i = 0; i < candidates.count; ++i) {
        if (member_of(*library, candidates.names[i], candidates.sizes[i], member)) return true;
    }
    return false;
}

bool release_library(const char* name, size_t size, void (*before)(const uint8_t* bytes)) {
    Library* library = find_library(name, size);
    if (library == nullptr) return false;
    // Called while the bytes are still there, so that whatever was made from them can be found by
    // their address and dropped.
    before(library->bytes.data);
    library->index.release();
    release_bytes(const_cast<uint8_t*>(library->bytes.data), library->bytes.size, library->mapped);
    const size_t index = static_cast<size_t>(library - libraries);
    // Closes the gap and keeps the load order the searches rely on. With 5 entries and index 1
    // released, 3 entries move down.
    memmove(library, library + 1, (library_count - index - 1) * sizeof *library);
    --library_count;
    return true;
}

}  // namespace coblib
