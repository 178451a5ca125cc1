#pragma once
// Control bytes in a line the run-time writes, written as \xNN as the
// corrupt-library messages write a field's raw bytes: a CALL name or a
// folder may hold them, and a terminal would act on them (clear the
// screen, set its title) or a line would be split in two.

#include <stddef.h>

namespace coblib {

inline bool is_control_byte(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

inline size_t count_control_bytes(const char* text, size_t size) {
    size_t count = 0;
    for (size_t i = 0; i < size; ++i) count += is_control_byte(text[i]) ? 1 : 0;
    return count;
}

// Rewrites the `size` bytes at `text`, which holding `controls` control
// bytes has room for 3 more bytes each, in place; gives the new size.
inline size_t escape_control_bytes(char* text, size_t size, size_t controls) {
    constexpr char hex[] = "0123456789abcdef";
    const size_t end = size + 3 * controls;
    size_t out = end;
    for (size_t in = size; in-- > 0;) {
        const unsigned char byte = static_cast<unsigned char>(text[in]);
        if (is_control_byte(text[in])) {
            text[--out] = hex[byte & 15];
            text[--out] = hex[byte >> 4];
            text[--out] = 'x';
            text[--out] = '\\';
        } else {
            text[--out] = text[in];
        }
    }
    return end;
}

}  // namespace coblib
