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
