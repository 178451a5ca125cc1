#pragma once
// Libraries and programs of the Linux run-time: loading `ar` libraries,
// finding a program among their members or in the current directory,
// calling modules and starting programs.

#include <stddef.h>
#include <stdint.h>

#include "runtime/posix/coblib_api.h"

namespace coblib {

inline constexpr uint16_t failed_call_value = COBLIB_FAILED_CALL;
inline constexpr size_t item_max = COBLIB_ITEM_MAX;

struct CallOutcome {
    bool found;
    int result;
};

// Loads the library named `name` (its member table is read and checked).
bool load_library(const char* name, size_t size);
bool library_loaded(const char* name, size_t size);
bool library_has(const char* library, size_t library_size, const char* program,
                 size_t program_size);
// Releases the library or program named `name`; a name not loaded is ignored.
void cancel(const char* name, size_t size);

// Calls the module `name` with `items` as its pointer arguments.
CallOutcome call_module(const char* name, size_t size, void* const* items, size_t count);

// Starts `name` with the handed-on `text`; comes back only when it could not be started.
void start(const char* name, size_t size, const char* text, size_t text_size);

// Flushes and ends the process; a status above 255 is held at 255, so that
// a non-zero code never comes out as zero.
[[noreturn]] void stop_run(uint16_t code);

}  // namespace coblib
