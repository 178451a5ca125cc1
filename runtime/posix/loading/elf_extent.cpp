#include "runtime/posix/loading/elf_extent.h"

#include <string.h>

namespace coblib {

namespace {

// Whether `count` entries of `entry_size` bytes from `offset` end inside `size`.
bool fits(uint64_t offset, uint64_t count, uint64_t entry_size, uint64_t size) {
    if (offset > size) return false;
    return entry_size == 0 || count <= (size - offset) / entry_size;
}

// Where the fields sit in the two classes of ELF file.
struct Layout {
    size_t header_size, word;
    size_t phoff, shoff, phentsize, phnum, shentsize, shnum;
    size_t p_offset, p_filesz, phdr_size;
};

constexpr Layout layout32{52, 4, 28, 32, 42, 44, 46, 48, 4, 16, 32};
constexpr Layout layout64{64, 8, 32, 40, 54, 56, 58, 60, 8, 32, 56};

}  // namespace

ElfExtent elf_extent(const HeaderSource& file) {
    uint8_t header[64];
    if (!file.read(0, header, 16) || memcmp(header, "\x7f" "ELF", 4) != 0 || header[5] != 1 ||
        (header[4] != 1 && header[4] != 2)) {
        return ElfExtent::not_elf;
    }
    const Layout& at = header[4] == 2 ? layout64 : layout32;
    if (!file.read(0, header, at.header_size)) return ElfExtent::cut_short;
    const uint64_t size = file.size();
    const uint64_t phoff = little(header + at.phoff, at.word);
    const uint64_t phentsize = little(header + at.phentsize, 2);
    const uint64_t phnum = little(header + at.phnum, 2);
    const uint64_t shoff = little(header + at.shoff, at.word);
    const uint64_t shentsize = little(header + at.shentsize, 2);
    // Past 0xff00 sections the count is in the first section header: at least that one is there.
    const uint64_t shnum = little(header + at.shnum, 2);
    // Nothing to load without program headers, and the walk below steps by their size.
    if (phnum == 0 || phentsize < at.phdr_size) return ElfExtent::not_elf;
    if (!fits(phoff, phnum, phentsize, size)) return ElfExtent::cut_short;
    if (shoff != 0 && !fits(shoff, shnum == 0 ? 1 : shnum, shentsize, size)) {
        return ElfExtent::cut_short;
    }
    // The table in a few reads: each read of a file is a system call.
    uint8_t table[512];
    const uint64_t per_read = phentsize <= sizeof table ? sizeof table / phentsize : 1;
    for (uint64_t first = 0; first < phnum; first += per_read) {
        const uint64_t count = phnum - first < per_read ? phnum - first : per_read;
        const size_t bytes = per_read == 1 ? at.phdr_size : static_cast<size_t>(count * phentsize);
        if (!file.read(phoff + first * phentsize, table, bytes)) return ElfExtent::cut_short;
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* entry = table + i * phentsize;
            const uint64_t offset = little(entry + at.p_offset, at.word);
            const uint64_t file_size = little(entry + at.p_filesz, at.word);
            if (!fits(offset, 1, file_size, size)) return ElfExtent::cut_short;
        }
    }
    return ElfExtent::inside;
}

ElfExtent elf_extent(int fd, uint64_t size) { return elf_extent(HeaderSource(fd, 0, size)); }

}  // namespace coblib
