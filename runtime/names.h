#pragma once
// How the system compares and takes apart program and file names, on every
// platform: names end before their trailing blanks, match without regard to
// case, and '\', '/' and ':' all end a directory part. A platform whose file
// names may hold a colon (Linux) takes them apart at the slashes alone.

#include <stddef.h>

namespace names {

constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool is_separator(char c) { return c == '/' || c == '\\' || c == ':'; }
constexpr bool is_slash(char c) { return c == '/' || c == '\\'; }

// What ends a directory part, for the functions that take one apart.
using Separator = bool (*)(char);

// Size of a field without its trailing blanks; a NUL in it is a byte as any other.
constexpr size_t trailing_blanks_off(const char* field, size_t size) {
    while (size > 0 && field[size - 1] == ' ') --size;
    return size;
}

// Width of a name up to its trailing blanks, or to a NUL, whichever is first.
constexpr size_t trimmed(const char* name, size_t width) {
    size_t size = 0;
    while (size < width && name[size] != '\0') ++size;
    return trailing_blanks_off(name, size);
}

constexpr bool same(const char* a, size_t a_size, const char* b, size_t b_size) {
    if (a_size != b_size) return false;
    for (size_t i = 0; i < a_size; ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

constexpr bool exact(const char* a, size_t a_size, const char* b, size_t b_size) {
    if (a_size != b_size) return false;
    for (size_t i = 0; i < a_size; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// Byte order of two names of one size: what decides between names that
// match without regard to case, whatever order a directory or library lists them in.
constexpr bool before(const char* a, const char* b, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return false;
}

// Where the file-name part starts: after the last separator.
template <Separator ends_directory = is_separator>
constexpr size_t base_start(const char* name, size_t size) {
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (ends_directory(name[i])) start = i + 1;
    }
    return start;
}

// Size of the file-name part without its extension; the whole part when it has none.
template <Separator ends_directory = is_separator>
constexpr size_t stem_size(const char* name, size_t size) {
    const size_t base = base_start<ends_directory>(name, size);
    for (size_t i = size; i > base; --i) {
        if (name[i - 1] == '.') return i - 1 - base;
    }
    return size - base;
}

template <Separator ends_directory = is_separator>
constexpr bool has_extension(const char* name, size_t size) {
    return stem_size<ends_directory>(name, size) != size - base_start<ends_directory>(name, size);
}

// Whether the name ends in `.ext` (given without its dot), in any case.
constexpr bool has_extension(const char* name, size_t size, const char* ext, size_t ext_size) {
    return size > ext_size && name[size - ext_size - 1] == '.' &&
           same(name + size - ext_size, ext_size, ext, ext_size);
}

}  // namespace names
