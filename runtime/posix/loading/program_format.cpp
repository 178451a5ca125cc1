#include "runtime/posix/loading/program_format.h"

#include "runtime/posix/loading/elf_file.h"

namespace coblib {

namespace {

// Whether the dynamic section, `size` bytes at `offset`, marks a position-independent executable.
bool marked_pie(const HeaderSource& file, const ElfHeader& header, uint64_t offset, uint64_t size) {
    uint8_t entry[sizeof(Elf64_Dyn)];
    const size_t entry_size = dynamic_entry_size(header);
    for (uint64_t at = 0; at + entry_size <= size; at += entry_size) {
        if (!file.read(offset + at, entry, entry_size)) return false;
        const ElfDynamic dynamic = dynamic_at(header, entry);
        if (dynamic.tag == DT_NULL) return false;
        if (dynamic.tag == DT_FLAGS_1) return (dynamic.value & DF_1_PIE) != 0;
    }
    return false;
}

// The bytes of a program header looked at, through p_memsz: a shorter
// entry tells its type alone.
size_t looked_at(const ElfHeader& header) {
    return header.wide ? offsetof(Elf64_Phdr, p_memsz) + sizeof(Elf64_Phdr::p_memsz)
                       : offsetof(Elf32_Phdr, p_memsz) + sizeof(Elf32_Phdr::p_memsz);
}

}  // namespace

ProgramKind classify_program(const HeaderSource& file) {
    uint8_t start[2];
    if (file.size() >= sizeof start) {
        if (!file.read(0, start, sizeof start)) return ProgramKind::unknown;
        if (start[0] == '#' && start[1] == '!') return ProgramKind::executable;
    }
    // Shorter than a 64-bit file header, whatever its class: no program of ours.
    ElfHeader header;
    if (file.size() < sizeof(Elf64_Ehdr) || read_elf_header(file, header) != ElfRead::elf) {
        return ProgramKind::unknown;
    }
    const uint64_t type = header.type;
    if (type != ET_EXEC && type != ET_DYN) return ProgramKind::unknown;
    const uint64_t table = header.phoff;
    const uint64_t entry_size = header.phentsize;
    const uint64_t count = header.phnum;
    const size_t needed = looked_at(header);
    // An executable is checked as a module is: what the kernel would refuse is not started.
    if (entry_size < 4 || count == 0 || table > file.size() ||
        count > (file.size() - table) / entry_size) {
        return ProgramKind::unknown;
    }
    if (type == ET_EXEC) return ProgramKind::executable;
    bool dynamic = false;
    uint64_t dynamic_offset = 0, dynamic_size = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t entry[sizeof(Elf64_Phdr)] = {};
        const size_t read = entry_size < needed ? static_cast<size_t>(entry_size) : needed;
        if (!file.read(table + i * entry_size, entry, read)) return ProgramKind::unknown;
        const ElfSegment segment = segment_at(header, entry);
        if (segment.type == PT_INTERP) return ProgramKind::executable;
        if (segment.type == PT_DYNAMIC && read == needed) {
            dynamic = true;
            dynamic_offset = segment.offset;
            dynamic_size = segment.file_size;
        }
    }
    // A shared object has no entry point; a static PIE has one, and its mark.
    if (header.entry != 0 && dynamic && marked_pie(file, header, dynamic_offset, dynamic_size)) {
        return ProgramKind::executable;
    }
    return ProgramKind::module;
}

}  // namespace coblib
