/*
 * Sorts a program held in memory into module, executable or unknown. The ELF header or a script's
 * first two bytes settle the plain cases; a file of the shared-object type counts as a module
 * unless one of its program headers names an interpreter.
 */
#include "runtime/posix/program_format.h"

#include <string.h>

namespace coblib {

namespace {

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The upper half is widened before the shift, since 0xFFFF moved 16 places would overflow a signed
// int.
uint32_t read32(const uint8_t* p) { return read16(p) | static_cast<uint32_t>(read16(p + 2)) << 16; }
uint64_t read64(const uint8_t* p) { return read32(p) | static_cast<uint64_t>(read32(p + 4)) << 32; }

}  // namespace

ProgramKind classify_program(const uint8_t* data, size_t size) {
    if (size >= 2 && data[0] == '#' && data[1] == '!') return ProgramKind::executable;
    if (size < 64 || memcmp(data, "\x7f" "ELF", 4) != 0 || data[5] != 1) return ProgramKind::unknown;
    constexpr uint16_t et_exec = 2, et_dyn = 3;
    constexpr uint32_t pt_interp = 3;
    const uint16_t type = read16(data + 16);
    if (type == et_exec) return ProgramKind::executable;
    if (type != et_dyn) return ProgramKind::unknown;
    const bool wide = data[4] == 2;
    const uint64_t table = wide ? read64(data + 32) : read32(data + 28);
    const uint16_t entry_size = read16(data + (wide ? 54 : 42));
    const uint16_t count = read16(data + (wide ? 56 : 44));
    // Testing table first keeps the subtraction from wrapping; the count limit then keeps each
    // four-byte read in the loop inside data.
    if (entry_size < 4 || table > size || count > (size - table) / entry_size) {
        return ProgramKind::unknown;
    }
    for (uint16_t i = 0; i < count; ++i) {
        if (read32(data + table + static_cast<uint64_t>(i) * entry_size) == pt_interp) {
            return ProgramKind::executable;
        }
    }
    return ProgramKind::module;
}

}  // namespace coblib
