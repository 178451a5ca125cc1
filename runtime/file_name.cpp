#include "runtime/file_name.h"

#include "runtime/names.h"

namespace runtime {
namespace {

// Copies `count` bytes to the start of `field` when they fit; else leaves it blank.
bool place(Field field, size_t at, const char* bytes, size_t count) {
    // Subtracting instead of adding keeps a large `count` from wrapping. On false nothing is
    // written, and the caller blanks what earlier pieces left.
    if (at > field.width || count > field.width - at) return false;
    for (size_t i = 0; i < count; ++i) field.data[at + i] = bytes[i];
    return true;
}

}  // namespace

bool is_blank(Text text) { return trimmed_width(text) == 0; }

size_t trimmed_width(Text text) { return names::trailing_blanks_off(text.data, text.width); }

void fill_spaces(Field field) {
    for (size_t i = 0; i < field.width; ++i) field.data[i] = ' ';
}

void split_file_name(Text name, Field dir, Field file, Field /*spare*/) {
    fill_spaces(dir);
    fill_spaces(file);
    const size_t width = trimmed_width(name);
    size_t dir_width = width;
    while (dir_width > 0 && !names::is_separator(name.data[dir_width - 1])) --dir_width;
    if (!place(dir, 0, name.data, dir_width)) fill_spaces(dir);
    if (!place(file, 0, name.data + dir_width, width - dir_width)) fill_spaces(file);
}

void join_file_name(Field result, Text dir, Text file, Text ext) {
    fill_spaces(result);
    const size_t file_width = trimmed_width(file);
    if (file_width == 0) return;
    // A leading dot starts the name, not an extension.
    size_t stem_width = file_width;
    for (size_t i = file_width; i > 1; --i) {
        if (file.data[i - 1] == '.') {
            stem_width = i - 1;
            break;
        }
    }

    const size_t dir_width = trimmed_width(dir);
    const size_t ext_width = trimmed_width(ext);
    size_t at = 0;
    bool fits = place(result, at, dir.data, dir_width);
    at += dir_width;
    if (fits && dir_width > 0 && !names::is_separator(dir.data[dir_width - 1])) {
        bool slash = false;
        for (size_t i = 0; i < dir_width; ++i) slash = slash || dir.data[i] == '/';
        const char separator = slash ? '/' : '\\';
        fits = place(result, at++, &separator, 1);
    }
    fits = fits && place(result, at, file.data, stem_width);
    at += stem_width;
    if (fits && ext_width > 0) {
        const char dot = '.';
        fits = place(result, at++, &dot, 1) && place(result, at, ext.data, ext_width);
    }
    if (!fits) fill_spaces(result);
}

}  // namespace runtime
