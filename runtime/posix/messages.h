#pragma once
// The run-time's messages about what it cannot do: one `coblib:` line on
// standard error, after what standard output holds so far.

#include <stddef.h>

namespace coblib {

void report(const char* what, const char* name, size_t size, const char* why);

}  // namespace coblib
