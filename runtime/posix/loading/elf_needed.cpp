/*
 * Answers from the file's bytes alone, in three passes: the program headers give the loadable
 * segments and the dynamic section, the dynamic entries give the string table's address and the
 * needed names' offsets, and the names are then compared in the file.
 */
#include "runtime/posix/loading/elf_needed.h"

#include <string.h>

#include "runtime/posix/loading/elf_file.h"

namespace coblib {

namespace {

// Bounds for a file that is not what it claims: a real one is far below.
constexpr size_t loads_max = 16, needed_max = 64, entries_max = 1024;

// Translates a load address to a file position: a segment at address 0x2000, offset 0x1000 and
// file size 0x500 puts 0x2100 at 0x1100, while 0x2500 is outside. Subtracting before comparing
// avoids overflow in address plus size.
bool file_offset(const ElfSegment* loads, size_t count, uint64_t address, uint64_t& offset) {
    for (size_t i = 0; i < count; ++i) {
        if (address >= loads[i].address && address - loads[i].address < loads[i].file_size) {
            offset = loads[i].offset + (address - loads[i].address);
            return true;
        }
    }
    return false;
}

}  // namespace

bool elf_needs(const HeaderSource& file, const char* prefix) {
    ElfHeader header;
    if (read_elf_header(file, header) != ElfRead::elf) return false;
    const size_t segment_size = segment_header_size(header);
    if (header.phentsize < segment_size) return false;
    ElfSegment loads[loads_max];
    size_t load_count = 0;
    // Stays zero without a PT_DYNAMIC segment, so no entries are read and the answer is false.
    ElfSegment dynamic{};
    for (uint64_t i = 0; i < header.phnum; ++i) {
        uint8_t entry[sizeof(Elf64_Phdr)];
        if (!file.read(header.phoff + i * header.phentsize, entry, segment_size)) return false;
        const ElfSegment segment = segment_at(header, entry);
        if (segment.type == PT_DYNAMIC) dynamic = segment;
        if (segment.type == PT_LOAD && load_count < loads_max) loads[load_count++] = segment;
    }
    const size_t entry_size = dynamic_entry_size(header);
    uint64_t strtab = 0;
    // Offsets are collected first because DT_STRTAB may come after the DT_NEEDED entries.
    uint64_t needed[needed_max];
    size_t needed_count = 0;
    for (uint64_t i = 0; i < dynamic.file_size / entry_size && i < entries_max; ++i) {
        uint8_t bytes[sizeof(Elf64_Dyn)];
        if (!file.read(dynamic.offset + i * entry_size, bytes, entry_size)) return false;
        const ElfDynamic entry = dynamic_at(header, bytes);
        if (entry.tag == DT_NULL) break;
        if (entry.tag == DT_STRTAB) strtab = entry.value;
        if (entry.tag == DT_NEEDED && needed_count < needed_max)
            needed[needed_count++] = entry.value;
    }
    uint64_t strings;
    if (needed_count == 0 || !file_offset(loads, load_count, strtab, strings)) return false;
    const size_t prefix_size = strlen(prefix);
    char name[64];
    if (prefix_size > sizeof name) return false;
    for (size_t i = 0; i < needed_count; ++i) {
        // Just the prefix's bytes are read, so no ending NUL is needed; a name that cannot be read
        // is passed over.
        if (file.read(strings + needed[i], reinterpret_cast<uint8_t*>(name), prefix_size) &&
            memcmp(name, prefix, prefix_size) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace coblib
