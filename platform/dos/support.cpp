// What the compiler expects of a C and C++ library, for freestanding DOS programs.

#include <stddef.h>

extern "C" {

// Copies from the lowest byte upward, an order memmove relies on.
void* memcpy(void* to, const void* from, size_t count) {
    auto* t = static_cast<unsigned char*>(to);
    const auto* f = static_cast<const unsigned char*>(from);
    while (count--) *t++ = *f++;
    return to;
}

void* memmove(void* to, const void* from, size_t count) {
    auto* t = static_cast<unsigned char*>(to);
    const auto* f = static_cast<const unsigned char*>(from);
    // With the target below the source, an upward copy reads each byte before overwriting it.
    // Otherwise the copy runs from the last byte down, for the same reason.
    if (t < f) return memcpy(to, from, count);
    while (count--) t[count] = f[count];
    return to;
}

void* memset(void* to, int value, size_t count) {
    auto* t = static_cast<unsigned char*>(to);
    while (count--) *t++ = static_cast<unsigned char>(value);
    return to;
}

int memcmp(const void* a, const void* b, size_t count) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    // Bytes compare as unsigned, so 0x80 ranks above 0x7F.
    for (; count; --count, ++x, ++y)
        if (*x != *y) return *x < *y ? -1 : 1;
    return 0;
}

void __cxa_pure_virtual() { __builtin_trap(); }
}
