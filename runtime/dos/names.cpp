/*
 * Builds fixed-size names and compares or splits them through the shared name rules. A finished
 * name has its NUL at text[size], and the functions that might run out of room test for it before
 * they write.
 */
#include "runtime/dos/names.h"

#include "runtime/names.h"

namespace dos {

bool make_name(const char* bytes, size_t width, Name& name) {
    for (size_t i = 0; i < width; ++i)
        if (bytes[i] == '\0') return false;
    const size_t size = names::trimmed(bytes, width);
    if (size == 0 || size >= kNameRoom) return false;
    for (size_t i = 0; i < size; ++i) name.text[i] = names::upper(bytes[i]);
    name.text[size] = '\0';
    name.size = size;
    return true;
}

bool same_name(const Name& a, const Name& b) { return names::same(a.text, a.size, b.text, b.size); }

bool has_extension(const Name& name) { return names::has_extension(name.text, name.size); }

bool has_extension(const Name& name, const char* ext) {
    size_t ext_size = 0;
    while (ext[ext_size] != '\0') ++ext_size;
    return names::has_extension(name.text, name.size, ext, ext_size);
}

bool with_extension(const Name& name, const char* ext, Name& result) {
    size_t ext_size = 0;
    while (ext[ext_size] != '\0') ++ext_size;
    // The 1 counts the dot, and `>=` keeps a byte for the NUL.
    if (name.size + 1 + ext_size >= kNameRoom) return false;
    result = name;
    result.text[result.size++] = '.';
    for (size_t i = 0; i < ext_size; ++i) result.text[result.size++] = names::upper(ext[i]);
    result.text[result.size] = '\0';
    return true;
}

Name base_of(const Name& name) {
    const size_t start = names::base_start(name.text, name.size);
    Name base{};
    base.size = name.size - start;
    // Runs to base.size inclusive so that the NUL is copied too.
    for (size_t i = 0; i <= base.size; ++i) base.text[i] = name.text[start + i];
    return base;
}

bool names_file(const Name& name, const Name& file) {
    // `PROG` names the file PROG.GNT by its stem, but `PROG.INT` does not.
    if (has_extension(name)) return same_name(name, file);
    return names::same(name.text, name.size, file.text, names::stem_size(file.text, file.size));
}

}  // namespace dos
