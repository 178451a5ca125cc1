#include "runtime/posix/loading/entry_call.h"

#include "runtime/protocol.h"

namespace coblib {

namespace {

template <typename... Pointers>
int call_with(void* entry, Pointers... items) {
    return reinterpret_cast<int (*)(Pointers...)>(entry)(items...);
}

static_assert(protocol::item_max == 10, "call_entry hands over at most ten items");

}  // namespace

// Every entry gets all ten places, those past the items handed over null:
// a program called or started with fewer items than it takes finds a null
// pointer where an item is missing, never what a register held before.
int call_entry(void* entry, void* const* items, size_t count) {
    void* p[protocol::item_max] = {};
    for (size_t i = 0; i < count && i < protocol::item_max; ++i) p[i] = items[i];
    return call_with(entry, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]);
}

}  // namespace coblib
