#pragma once
// The run-time's reasons (its "coblib:" lines). They go to standard error,
// which COMMAND.COM cannot redirect: when standard output is a file and
// standard error still the console, they are also kept, and written to
// standard output once the run has ended, after what the run wrote there.

#include <stddef.h>

namespace dos {

// Part of a reason, or a whole one.
void tell_reason(const char* text, size_t size);
void tell_reason(const char* text);
// Writes the reasons kept so far to standard output.
void write_kept_reasons();

}  // namespace dos
