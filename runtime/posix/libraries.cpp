#include "runtime/posix/libraries.h"

#include <string.h>
#include <sys/mman.h>

#include "runtime/posix/mapped_file.h"
#include "runtime/posix/messages.h"
#include "runtime/posix/program_search.h"
#include "runtime/posix/search_path.h"
#include "runtime/protocol.h"

namespace coblib {

namespace {

constexpr size_t library_max = 16;

struct Library {
    char name[protocol::name_width];
    size_t name_size;
    runtime::ArchiveBytes bytes;
};

// Newest last.
Library libraries[library_max];
size_t library_count = 0;

Library* find_library(const char* name, size_t size) {
    const size_t base = base_start(name, size);
    for (size_t i = library_count; i > 0; --i) {
        Library& library = libraries[i - 1];
        if (same_name(library.name, library.name_size, name + base, size - base)) return &library;
    }
    return nullptr;
}

bool member_of(const Library& library, const char* name, size_t size,
               runtime::ArchiveMember& member) {
    runtime::ArchiveReader reader(runtime::memory_source(library.bytes));
    runtime::ArchiveError error;
    return reader.open(error) && reader.find(name, size, member, error);
}

}  // namespace

bool load_library(const char* name, size_t size) {
    if (library_loaded(name, size)) return true;
    if (library_count == library_max || size > protocol::name_width) return false;
    Path path;
    if (!resolve_file(name, size, path) && !find_in_search_path(name, size, path)) return false;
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
        return true;
    }
    return false;
}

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
    before(library->bytes.data);
    munmap(const_cast<uint8_t*>(library->bytes.data), library->bytes.size);
    const size_t index = static_cast<size_t>(library - libraries);
    memmove(library, library + 1, (library_count - index - 1) * sizeof *library);
    --library_count;
    return true;
}

}  // namespace coblib
