#pragma once
// What the run-time does with a program by name: call it, start it, cancel
// it. Libraries are loaded through libraries.h.

#include <stddef.h>
#include <stdint.h>

#include "runtime/posix/loading/modules.h"
#include "runtime/posix/program_search.h"
#include "runtime/protocol.h"

namespace coblib {

using protocol::failed_call_value;
using protocol::item_max;

struct CallOutcome {
    bool found;
    int result;
};

// Releases the library or program named `name`; a name not loaded is ignored.
void cancel(const char* name, size_t size);

// Loads the library `name` names, traced; else calls the module `name`
// with `items` as its pointer arguments.
CallOutcome call_named(const char* name, size_t size, void* const* items, size_t count);

// Starts `name` with the handed-on `text`; comes back only when it could not be started.
void start(const char* name, size_t size, const char* text, size_t text_size);

// Where the search found a program, for the trace.
struct Origin {
    Place place = Place::nowhere;
    // The module (for a library: null).
    const Module* module = nullptr;
    // The library's path, for a library.
    const char* library = nullptr;
};

// One trace line: `verb` and the name in quotes, then where it went (`origin`).
void trace_origin(const char* verb, const char* name, size_t size, const Origin& origin);

// One trace line: `verb` and the name in quotes, then what a cancel did (`what`).
void trace_cancel(const char* verb, const char* name, size_t size, const char* what);

// Loads the library `name` for the launcher or a program's call, traced.
bool load_library_traced(const char* name, size_t size);

// For a COBOL CALL: the entry of the program `name` names, found in the
// run-time's search order and loaded when it is not yet, or of the library
// it names, loaded now (its entry gives 0); null when the run-time has none,
// and libcob's own search then takes over. What is handed out this way
// stays loaded, since the caller keeps the entry.
// `origin`, when given, gets where it was found.
void* program_entry(const char* name, size_t size, Origin* origin);

// For a COBOL CANCEL: releases a library, or leaves a module that is not
// COBOL loaded, and says it did; false for anything libcob is to cancel.
bool cancel_program_of_cobol(const char* name, size_t size);

// Flushes and ends the process; a status above 255 is held at 255, so that
// a non-zero code never comes out as zero.
[[noreturn]] void stop_run(uint16_t code);

}  // namespace coblib
