#include "runtime/posix/loading/elf_needed.h"

#include <string.h>

namespace coblib {

namespace {

constexpr uint32_t pt_load = 1, pt_dynamic = 2;
constexpr uint64_t dt_null = 0, dt_needed = 1, dt_strtab = 5;
// Bounds for a file that is not what it claims: a real one is far below.
constexpr size_t loads_max = 16, needed_max = 64, entries_max = 1024;

struct Segment {
    uint64_t offset, vaddr, size;
};

// Where the fields sit in the two classes of ELF file.
struct Layout {
    size_t header_size, word, phoff, phentsize, phnum;
    size_t p_offset, p_vaddr, p_filesz, phdr_size;
};
constexpr Layout layout32{52, 4, 28, 42, 44, 4, 8, 16, 32};
constexpr Layout layout64{64, 8, 32, 54, 56, 8, 16, 32, 56};

bool file_offset(const Segment* loads, size_t count, uint64_t vaddr, uint64_t& offset) {
    for (size_t i = 0; i < count; ++i) {
        if (vaddr >= loads[i].vaddr && vaddr - loads[i].vaddr < loads[i].size) {
            offset = loads[i].offset + (vaddr - loads[i].vaddr);
            return true;
        }
    }
    return false;
}

}  // namespace

bool elf_needs(const HeaderSource& file, const char* prefix) {
    uint8_t header[64];
    if (!file.read(0, header, 16) ||
        memcmp(header,
               "\x7f"
               "ELF",
               4) != 0 ||
        header[5] != 1 || (header[4] != 1 && header[4] != 2)) {
        return false;
    }
    const Layout& at = header[4] == 2 ? layout64 : layout32;
    if (!file.read(0, header, at.header_size)) return false;
    const uint64_t phoff = little(header + at.phoff, at.word);
    const uint64_t phentsize = little(header + at.phentsize, 2);
    const uint64_t phnum = little(header + at.phnum, 2);
    if (phentsize < at.phdr_size) return false;
    Segment loads[loads_max];
    size_t load_count = 0;
    Segment dynamic{0, 0, 0};
    for (uint64_t i = 0; i < phnum; ++i) {
        uint8_t entry[56];
        if (!file.read(phoff + i * phentsize, entry, at.phdr_size)) return false;
        const uint32_t type = static_cast<uint32_t>(little(entry, 4));
        const Segment segment{little(entry + at.p_offset, at.word),
                              little(entry + at.p_vaddr, at.word),
                              little(entry + at.p_filesz, at.word)};
        if (type == pt_dynamic) dynamic = segment;
        if (type == pt_load && load_count < loads_max) loads[load_count++] = segment;
    }
    const size_t entry_size = 2 * at.word;
    uint64_t strtab = 0;
    uint64_t needed[needed_max];
    size_t needed_count = 0;
    for (uint64_t i = 0; i < dynamic.size / entry_size && i < entries_max; ++i) {
        uint8_t entry[16];
        if (!file.read(dynamic.offset + i * entry_size, entry, entry_size)) return false;
        const uint64_t tag = little(entry, at.word);
        const uint64_t value = little(entry + at.word, at.word);
        if (tag == dt_null) break;
        if (tag == dt_strtab) strtab = value;
        if (tag == dt_needed && needed_count < needed_max) needed[needed_count++] = value;
    }
    uint64_t strings;
    if (needed_count == 0 || !file_offset(loads, load_count, strtab, strings)) return false;
    const size_t prefix_size = strlen(prefix);
    char name[64];
    if (prefix_size > sizeof name) return false;
    for (size_t i = 0; i < needed_count; ++i) {
        if (file.read(strings + needed[i], reinterpret_cast<uint8_t*>(name), prefix_size) &&
            memcmp(name, prefix, prefix_size) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace coblib
