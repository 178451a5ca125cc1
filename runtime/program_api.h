#pragma once
// What programs running under the run-time may call, on every platform.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The most items one call hands over.
#define COBLIB_ITEM_MAX 10
// The value a call gives back when it finds nothing it can run.
#define COBLIB_FAILED_CALL 254

// For programs running under the run-time. Each returns 1 when the named
// program (or library, or file) was found, else 0.
//
// Calls a program with its items by reference; *result gets its return value.
// A library's name (NAME.LBR) loads the library, whose programs can then be
// called by name; *result gets 0.
int coblib_call(const char* name, void* const* items, size_t count, int* result);
// Opens a file for reading under the run-time's name rules (backslashes as
// separators, case-insensitive match when no exact name); *fd gets the
// descriptor. On failure errno tells why: ENOENT when no file matches.
int coblib_open(const char* name, size_t width, int* fd);
// Whether `program` is a member of the loaded library `library`.
int coblib_library_has(const char* library, size_t library_width, const char* program,
                       size_t program_width);

// Linux: a line the run-time writes after "coblib: " when it is wanted, for
// a fault the run has a designed way round (a configuration that names no
// program): at once in trace mode, else only when nothing starts.
void coblib_note(const char* line);

#ifdef __cplusplus
}
#endif
