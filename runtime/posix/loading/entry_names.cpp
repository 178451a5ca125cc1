/*
 * Encodes a program name byte by byte into a C identifier: "9A-B C" becomes "_9A__B_20C".
 */
#include "runtime/posix/loading/entry_names.h"

namespace coblib {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_c_name_byte(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

}  // namespace

size_t entry_name(const char* name, size_t size, char* out, size_t room) {
    constexpr char hex[] = "0123456789ABCDEF";
    size_t used = 0;
    // Counts every byte but stores only those that leave space for the NUL, so an overlong name is
    // detected at the end without writing past `room`. The example's 10 bytes need a room of 11.
    const auto put = [&](char c) {
        if (used + 1 < room) out[used] = c;
        ++used;
    };
    if (size > 0 && is_digit(name[0])) put('_');
    for (size_t i = 0; i < size; ++i) {
        const char c = name[i];
        if (is_c_name_byte(c)) {
            put(c);
        } else if (c == '-') {
            put('_');
            put('_');
        } else {
            const auto byte = static_cast<unsigned char>(c);
            put('_');
            put(hex[byte >> 4]);
            put(hex[byte & 0xF]);
        }
    }
    if (size == 0 || used + 1 > room) return 0;
    out[used] = '\0';
    return used;
}

}  // namespace coblib
