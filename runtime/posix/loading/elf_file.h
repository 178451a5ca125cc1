#pragma once
// The one reader of an ELF file's headers, read at their places in
// <elf.h>'s types: the identification first (the magic, a 32- or 64-bit
// class, numbers lowest byte first), then the file header whole, then each
// program header or dynamic entry as it is asked for. The numbers are read
// lowest byte first whatever the machine; what each field must hold is the
// caller's to check, before the field is used.

#include <elf.h>
#include <stddef.h>
#include <stdint.h>

#include "runtime/posix/loading/byte_source.h"

namespace coblib {

struct ElfHeader {
    bool wide;  // ELFCLASS64
    uint64_t type;
    uint64_t entry;
    uint64_t phoff, phentsize, phnum;
    uint64_t shoff, shentsize, shnum;
};

enum class ElfRead { elf, not_elf, cut_short };

// not_elf when the identification is not one this run-time loads (or not
// all there), cut_short when the file header is not whole.
ElfRead read_elf_header(const HeaderSource& file, ElfHeader& header);

// A program header's fields: from the bytes of one entry, sizeof a whole
// one (segment_header_size), or zeros past what the file holds.
struct ElfSegment {
    uint64_t type, offset, file_size, address;
};
size_t segment_header_size(const ElfHeader& header);
ElfSegment segment_at(const ElfHeader& header, const uint8_t* entry);

// A dynamic entry's tag and value, from dynamic_entry_size bytes.
struct ElfDynamic {
    uint64_t tag, value;
};
size_t dynamic_entry_size(const ElfHeader& header);
ElfDynamic dynamic_at(const ElfHeader& header, const uint8_t* entry);

}  // namespace coblib
