#include "runtime/posix/loading/program_format.h"

#include <string.h>

namespace coblib {

namespace {

constexpr uint16_t et_exec = 2, et_dyn = 3;
constexpr uint32_t pt_dynamic = 2, pt_interp = 3;
constexpr uint64_t dt_null = 0, dt_flags_1 = 0x6ffffffb, df_1_pie = 0x08000000;

// Whether the dynamic section, `size` bytes at `offset`, marks a position-independent executable.
bool marked_pie(const HeaderSource& file, uint64_t offset, uint64_t size, size_t word) {
    uint8_t entry[16];
    for (uint64_t at = 0; at + 2 * word <= size; at += 2 * word) {
        if (!file.read(offset + at, entry, 2 * word)) return false;
        const uint64_t tag = little(entry, word);
        if (tag == dt_null) return false;
        if (tag == dt_flags_1) return (little(entry + word, word) & df_1_pie) != 0;
    }
    return false;
}

}  // namespace

ProgramKind classify_program(const HeaderSource& file) {
    uint8_t header[64];
    const size_t size = file.size() < sizeof header ? static_cast<size_t>(file.size()) : sizeof header;
    if (!file.read(0, header, size)) return ProgramKind::unknown;
    if (size >= 2 && header[0] == '#' && header[1] == '!') return ProgramKind::executable;
    if (size < 64 || memcmp(header, "\x7f" "ELF", 4) != 0 || header[5] != 1 ||
        (header[4] != 1 && header[4] != 2)) {
        return ProgramKind::unknown;
    }
    const uint64_t type = little(header + 16, 2);
    if (type != et_exec && type != et_dyn) return ProgramKind::unknown;
    const bool wide = header[4] == 2;
    const size_t word = wide ? 8 : 4;
    const uint64_t table = little(header + (wide ? 32 : 28), word);
    const uint64_t entry_size = little(header + (wide ? 54 : 42), 2);
    const uint64_t count = little(header + (wide ? 56 : 44), 2);
    const size_t needed = wide ? 48 : 24;
    // An executable is checked as a module is: what the kernel would refuse is not started.
    if (entry_size < 4 || count == 0 || table > file.size() ||
        count > (file.size() - table) / entry_size) {
        return ProgramKind::unknown;
    }
    if (type == et_exec) return ProgramKind::executable;
    bool dynamic = false;
    uint64_t dynamic_offset = 0, dynamic_size = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t entry[48] = {};
        const size_t read = entry_size < needed ? static_cast<size_t>(entry_size) : needed;
        if (!file.read(table + i * entry_size, entry, read)) return ProgramKind::unknown;
        const uint64_t kind = little(entry, 4);
        if (kind == pt_interp) return ProgramKind::executable;
        if (kind == pt_dynamic && read == needed) {
            dynamic = true;
            dynamic_offset = little(entry + (wide ? 8 : 4), word);
            dynamic_size = little(entry + (wide ? 32 : 16), word);
        }
    }
    // A shared object has no entry point; a static PIE has one, and its mark.
    const uint64_t entry = little(header + 24, word);
    if (entry != 0 && dynamic && marked_pie(file, dynamic_offset, dynamic_size, word)) {
        return ProgramKind::executable;
    }
    return ProgramKind::module;
}

}  // namespace coblib
