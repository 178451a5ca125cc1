#pragma once
// COBOL program names as C entries: cobc names the entry of a program after
// its PROGRAM-ID, with every '-' as "__", any other byte a C name cannot
// hold as '_' and two upper-case hex digits, and a '_' before a leading digit.

#include <stddef.h>

namespace coblib {

// The entry name of `name` into `out`, NUL-ended; its size, or 0 when it
// does not fit `room` (a cut name could name another entry).
size_t entry_name(const char* name, size_t size, char* out, size_t room);

}  // namespace coblib
