#pragma once
// A loaded library's members by name, read once when the library is loaded,
// so that finding a member costs the same among ten members or ten thousand.

#include <stddef.h>
#include <stdint.h>

#include "runtime/archive.h"

namespace coblib {

class MemberIndex {
public:
    // Reads and checks every member header; false, with `error` set when a
    // header is corrupt (or with it clear when memory ran out).
    bool build(const runtime::ArchiveSource& archive, runtime::ArchiveError& error);
    void release();

    // The index as bytes, to be read back by `load` for the same library
    // file (of `library_size` bytes) without reading its headers again.
    size_t saved_size() const;
    void save(uint64_t library_size, uint8_t* out) const;
    // Takes the bytes `save` wrote, which become the index's own (freed by
    // `release`); false, with them freed and no index, when they are not
    // an index of a library of that size, whatever damage they have.
    bool load(uint8_t* bytes, size_t size, uint64_t library_size);

    // What the walk read of one member, so that taking it reads nothing again.
    struct Entry {
        const char* name;  // as spelt in the library, not terminated
        uint32_t size;
        uint32_t header;
        uint32_t data_offset;
        uint32_t data_size;
    };

    // The member named `name`: the member of exactly that name, else the
    // first whose name matches without regard to case, in the byte order of
    // the names.
    const Entry* find(const char* name, size_t size) const;

private:
    static int compare(const void* a, const void* b);

    Entry* entries_ = nullptr;
    size_t count_ = 0;
    char* names_ = nullptr;
    // What `load` took, which the entries point into.
    uint8_t* saved_ = nullptr;
};

}  // namespace coblib
