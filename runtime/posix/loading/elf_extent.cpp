#include "runtime/posix/loading/elf_extent.h"

#include "runtime/posix/loading/elf_file.h"

namespace coblib {

namespace {

// Whether `count` entries of `entry_size` bytes from `offset` end inside `size`.
bool fits(uint64_t offset, uint64_t count, uint64_t entry_size, uint64_t size) {
    if (offset > size) return false;
    return entry_size == 0 || count <= (size - offset) / entry_size;
}

}  // namespace

ElfExtent elf_extent(const HeaderSource& file) {
    ElfHeader header;
    const ElfRead read = read_elf_header(file, header);
    if (read != ElfRead::elf)
        return read == ElfRead::not_elf ? ElfExtent::not_elf : ElfExtent::cut_short;
    const uint64_t size = file.size();
    const uint64_t phoff = header.phoff;
    const uint64_t phentsize = header.phentsize;
    const uint64_t phnum = header.phnum;
    const size_t phdr_size = segment_header_size(header);
    // Past 0xff00 sections the count is in the first section header: at least that one is there.
    const uint64_t shnum = header.shnum;
    // Nothing to load without program headers, and the walk below steps by their size.
    if (phnum == 0 || phentsize < phdr_size) return ElfExtent::not_elf;
    if (!fits(phoff, phnum, phentsize, size)) return ElfExtent::cut_short;
    if (header.shoff != 0 && !fits(header.shoff, shnum == 0 ? 1 : shnum, header.shentsize, size)) {
        return ElfExtent::cut_short;
    }
    // The table in a few reads: each read of a file is a system call.
    uint8_t table[512];
    const uint64_t per_read = phentsize <= sizeof table ? sizeof table / phentsize : 1;
    for (uint64_t first = 0; first < phnum; first += per_read) {
        const uint64_t count = phnum - first < per_read ? phnum - first : per_read;
        const size_t bytes = per_read == 1 ? phdr_size : static_cast<size_t>(count * phentsize);
        if (!file.read(phoff + first * phentsize, table, bytes)) return ElfExtent::cut_short;
        for (uint64_t i = 0; i < count; ++i) {
            const ElfSegment segment = segment_at(header, table + i * phentsize);
            if (!fits(segment.offset, 1, segment.file_size, size)) return ElfExtent::cut_short;
        }
    }
    return ElfExtent::inside;
}

ElfExtent elf_extent(int fd, uint64_t size) { return elf_extent(HeaderSource(fd, 0, size)); }

}  // namespace coblib
