#pragma once
// Calls a module's C entry with its items as pointer arguments.

#include <stddef.h>

namespace coblib {

// `count` is at most protocol::item_max; the places past the items are null.
int call_entry(void* entry, void* const* items, size_t count);

}  // namespace coblib
