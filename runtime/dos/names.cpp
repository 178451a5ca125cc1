#include "runtime/dos/names.h"

namespace dos {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

}  // namespace

bool make_name(const char* bytes, size_t width, Name& name) {
    while (width > 0 && bytes[width - 1] == ' ') --width;
    if (width == 0 || width >= kNameRoom) return false;
    for (size_t i = 0; i < width; ++i) {
        if (bytes[i] == '\0') return false;
        name.text[i] = upper(bytes[i]);
    }
    name.text[width] = '\0';
    name.size = width;
    return true;
}

bool same_name(const Name& a, const Name& b) {
    if (a.size != b.size) return false;
    for (size_t i = 0; i < a.size; ++i)
        if (a.text[i] != b.text[i]) return false;
    return true;
}

bool has_extension(const Name& name) {
    for (size_t i = name.size; i > 0; --i) {
        if (name.text[i - 1] == '.') return i > 1 && !is_separator(name.text[i - 2]);
        if (is_separator(name.text[i - 1])) return false;
    }
    return false;
}

bool with_extension(const Name& name, const char* ext, Name& result) {
    size_t ext_size = 0;
    while (ext[ext_size] != '\0') ++ext_size;
    if (name.size + 1 + ext_size >= kNameRoom) return false;
    result = name;
    result.text[result.size++] = '.';
    for (size_t i = 0; i < ext_size; ++i) result.text[result.size++] = upper(ext[i]);
    result.text[result.size] = '\0';
    return true;
}

bool ends_with(const Name& name, const char* suffix) {
    size_t size = 0;
    while (suffix[size] != '\0') ++size;
    if (size > name.size) return false;
    for (size_t i = 0; i < size; ++i)
        if (name.text[name.size - size + i] != upper(suffix[i])) return false;
    return true;
}

Name base_of(const Name& name) {
    size_t start = name.size;
    while (start > 0 && !is_separator(name.text[start - 1])) --start;
    Name base{};
    base.size = name.size - start;
    for (size_t i = 0; i <= base.size; ++i) base.text[i] = name.text[start + i];
    return base;
}

bool names_file(const Name& name, const Name& file) {
    if (has_extension(name)) return same_name(name, file);
    size_t stem = file.size;
    for (size_t i = file.size; i > 1; --i) {
        if (file.text[i - 1] == '.') {
            stem = i - 1;
            break;
        }
    }
    if (stem != name.size) return false;
    for (size_t i = 0; i < stem; ++i)
        if (file.text[i] != name.text[i]) return false;
    return true;
}

}  // namespace dos
