/*
 * Calls an entry whose number of arguments is known only at run time, by picking the call written
 * for that count.
 */
#include "runtime/posix/entry_call.h"

#include "runtime/protocol.h"

namespace coblib {

namespace {

// The pack shapes both the function type and the arguments: two items call the entry as int
// (*)(void*, void*).
template <typename... Pointers>
int call_with(void* entry, Pointers... items) {
    return reinterpret_cast<int (*)(Pointers...)>(entry)(items...);
}

// A larger item_max needs more cases below, or the items after the tenth would be dropped.
static_assert(protocol::item_max == 10, "call_entry hands over at most ten items");

}  // namespace

int call_entry(void* entry, void* const* p, size_t count) {
    switch (count) {
    case 0: return reinterpret_cast<int (*)()>(entry)();
    case 1: return call_with(entry, p[0]);
    case 2: return call_with(entry, p[0], p[1]);
    case 3: return call_with(entry, p[0], p[1], p[2]);
    case 4: return call_with(entry, p[0], p[1], p[2], p[3]);
    case 5: return call_with(entry, p[0], p[1], p[2], p[3], p[4]);
    case 6: return call_with(entry, p[0], p[1], p[2], p[3], p[4], p[5]);
    case 7: return call_with(entry, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
    case 8: return call_with(entry, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    case 9: return call_with(entry, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    // Reads p[0] to p[9] whatever the count, so p must hold ten items here.
    default: return call_with(entry, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]);
    }
}

}  // namespace coblib
