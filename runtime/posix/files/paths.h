#pragma once
// How the run-time spells a file's name, in every layer: where its parts
// start, when two names are one, the room for a path, and a path made
// absolute.

#include <limits.h>
#include <stddef.h>
#include <string.h>

#include "runtime/names.h"

namespace coblib {

// A colon ends no directory part here: "A:OAKMAIN" names a file of that
// name wherever the run-time looks, as any Linux program would take it.
constexpr size_t base_start(const char* name, size_t size) {
    return names::base_start<names::is_slash>(name, size);
}
constexpr size_t stem_size(const char* name, size_t size) {
    return names::stem_size<names::is_slash>(name, size);
}
constexpr bool has_extension(const char* name, size_t size) {
    return names::has_extension<names::is_slash>(name, size);
}

struct Path {
    char text[PATH_MAX];
};

inline size_t name_width(const char* name, size_t width) { return names::trimmed(name, width); }
inline bool same_name(const char* a, size_t a_size, const char* b, size_t b_size) {
    return names::same(a, a_size, b, b_size);
}

// `size` bytes of `text`, then a NUL, after the first `at` bytes of
// `path`; false, with nothing written, when they do not fit (never cut).
inline bool put_after(Path& path, size_t at, const char* text, size_t size) {
    if (at + size >= sizeof path.text) return false;
    memcpy(path.text + at, text, size);
    path.text[at + size] = '\0';
    return true;
}

// `a` then `b` as one path in `path`; false, with nothing written, when they do not fit.
inline bool joined(Path& path, const char* a, size_t a_size, const char* b, size_t b_size) {
    if (a_size + b_size >= sizeof path.text) return false;
    memcpy(path.text, a, a_size);
    return put_after(path, a_size, b, b_size);
}
inline bool joined(Path& path, const char* a, const char* b) {
    return joined(path, a, strlen(a), b, strlen(b));
}

// `text` after what `path` holds.
inline bool appended(Path& path, const char* text) {
    return put_after(path, strlen(path.text), text, strlen(text));
}

// `folder`'s `folder_size` bytes (at least one) at the start of `path`,
// then a '/' unless it ends in one: the size of that folder part, or 0
// when it and `then` bytes after it would not fit.
inline size_t folder_prefix(Path& path, const char* folder, size_t folder_size, size_t then) {
    const size_t prefix = folder_size + (folder[folder_size - 1] == '/' ? 0 : 1);
    if (prefix + then >= sizeof path.text) return 0;
    memcpy(path.text, folder, folder_size);
    path.text[prefix - 1] = '/';
    return prefix;
}

// Each entry of a colon-separated list (COB_LIBRARY_PATH, PATH,
// COB_PRE_LOAD) in order, empty ones included, to `visit(entry, size)`,
// until it returns true; whether one did. A null list has no entries.
template <typename Visit>
bool each_list_entry(const char* list, Visit visit) {
    for (const char* entry = list; entry != nullptr;) {
        const char* end = strchr(entry, ':');
        const size_t size = end == nullptr ? strlen(entry) : static_cast<size_t>(end - entry);
        if (visit(entry, size)) return true;
        entry = end == nullptr ? nullptr : end + 1;
    }
    return false;
}

// A copy of `path` on the heap, made absolute against the current
// directory (a leading "./" goes); null when out of memory. What a program
// was loaded from is told by it, wherever the program moves the current directory later.
char* absolute_copy(const char* path);

}  // namespace coblib
