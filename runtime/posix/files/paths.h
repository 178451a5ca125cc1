#pragma once
// How the run-time spells a file's name, in every layer: where its parts
// start, when two names are one, the room for a path, and a path made
// absolute.

#include <limits.h>
#include <stddef.h>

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

// A copy of `path` on the heap, made absolute against the current
// directory (a leading "./" goes); null when out of memory. What a program
// was loaded from is told by it, wherever the program moves the current directory later.
char* absolute_copy(const char* path);

}  // namespace coblib
