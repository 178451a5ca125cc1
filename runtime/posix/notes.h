#pragma once
// What the run-time has to say about a designed way round a fault: a
// configuration that names no program (the fallback runs), a data folder it
// does not trust (skipped). A run that starts a program writes nothing of
// its own to standard error, so such a line is written at once only in
// trace mode (the launcher's /+T or COBLIB_TRACE=calls); else it is held,
// and written when the run ends with nothing started.

#include <stdarg.h>
#include <stddef.h>

namespace coblib::notes {

// Whether the launcher was started with its trace switch at the very start
// of its argument text, "/+T" or "/+t", as it reads it.
void read_launcher_switch(int argc, char* const* argv);

// One `coblib:` line, from `format` without its prefix and line end.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A line held whatever the trace, `size` bytes without prefix or line end:
// for what the launcher's own trace says its own way.
void hold(const char* text, size_t size);

// A program starts: what is held goes unsaid.
void drop();

// The run ends with nothing started: what is held is written, in order.
void write_held();

}  // namespace coblib::notes
