#pragma once
// The run-time's tables grow on the heap, a doubling at a time.

#include <stddef.h>
#include <stdlib.h>

namespace coblib {

// Room for at least `wanted` items in `items`, `first` at the start and
// doubled as it fills; false, with the table as it was, when memory runs out.
template <typename T>
bool reserve(T*& items, size_t& room, size_t wanted, size_t first = 16) {
    if (wanted <= room) return true;
    size_t grown = room == 0 ? first : room;
    while (grown < wanted) grown *= 2;
    auto* more = static_cast<T*>(realloc(items, grown * sizeof(T)));
    if (more == nullptr) return false;
    items = more;
    room = grown;
    return true;
}

}  // namespace coblib
