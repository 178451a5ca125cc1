/*
 * Turns the raw bytes of 32- and 64-bit ELF structures into one set of 64-bit fields, so that
 * callers need not care about the class. The header must be read first: its `wide` flag picks the
 * layout and entry size for every later call.
 */
#include "runtime/posix/loading/elf_file.h"

#include <string.h>

namespace coblib {

namespace {

// A field of `type` read from `bytes`, the start of one.
#define ELF_FIELD(type, bytes, field) little((bytes) + offsetof(type, field), sizeof(type::field))

// One body serves both classes, since the field names agree and only offsets and widths differ.
template <typename Ehdr>
void file_header(const uint8_t* bytes, ElfHeader& header) {
    header.type = ELF_FIELD(Ehdr, bytes, e_type);
    header.entry = ELF_FIELD(Ehdr, bytes, e_entry);
    header.phoff = ELF_FIELD(Ehdr, bytes, e_phoff);
    header.phentsize = ELF_FIELD(Ehdr, bytes, e_phentsize);
    header.phnum = ELF_FIELD(Ehdr, bytes, e_phnum);
    header.shoff = ELF_FIELD(Ehdr, bytes, e_shoff);
    header.shentsize = ELF_FIELD(Ehdr, bytes, e_shentsize);
    header.shnum = ELF_FIELD(Ehdr, bytes, e_shnum);
}

template <typename Phdr>
ElfSegment segment(const uint8_t* entry) {
    return ElfSegment{ELF_FIELD(Phdr, entry, p_type), ELF_FIELD(Phdr, entry, p_offset),
                      ELF_FIELD(Phdr, entry, p_filesz), ELF_FIELD(Phdr, entry, p_vaddr)};
}

template <typename Dyn>
ElfDynamic dynamic(const uint8_t* entry) {
    return ElfDynamic{ELF_FIELD(Dyn, entry, d_tag), ELF_FIELD(Dyn, entry, d_un)};
}

#undef ELF_FIELD

}  // namespace

// A file too short for the 16 identification bytes is not_elf; one of 40 bytes that identifies
// itself as 64-bit is cut_short, as that header takes 64. The fields after `wide` are set only
// when the result is elf.
ElfRead read_elf_header(const HeaderSource& file, ElfHeader& header) {
    uint8_t bytes[sizeof(Elf64_Ehdr)];
    if (!file.read(0, bytes, EI_NIDENT) || memcmp(bytes, ELFMAG, SELFMAG) != 0 ||
        bytes[EI_DATA] != ELFDATA2LSB ||
        (bytes[EI_CLASS] != ELFCLASS32 && bytes[EI_CLASS] != ELFCLASS64)) {
        return ElfRead::not_elf;
    }
    header.wide = bytes[EI_CLASS] == ELFCLASS64;
    // Read again from offset 0, so that the structure's field offsets apply to the buffer
    // directly.
    if (!file.read(0, bytes, header.wide ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr))) {
        return ElfRead::cut_short;
    }
    if (header.wide) {
        file_header<Elf64_Ehdr>(bytes, header);
    } else {
        file_header<Elf32_Ehdr>(bytes, header);
    }
    return ElfRead::elf;
}

size_t segment_header_size(const ElfHeader& header) {
    return header.wide ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
}

// The two classes order their fields differently, so `entry` must hold segment_header_size bytes
// of the header's own class.
ElfSegment segment_at(const ElfHeader& header, const uint8_t* entry) {
    return header.wide ? segment<Elf64_Phdr>(entry) : segment<Elf32_Phdr>(entry);
}

size_t dynamic_entry_size(const ElfHeader& header) {
    return header.wide ? sizeof(Elf64_Dyn) : sizeof(Elf32_Dyn);
}

ElfDynamic dynamic_at(const ElfHeader& header, const uint8_t* entry) {
    return header.wide ? dynamic<Elf64_Dyn>(entry) : dynamic<Elf32_Dyn>(entry);
}

}  // namespace coblib
