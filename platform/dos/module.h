#pragma once
// What a DOS module's program sees: its items, which live in the caller's
// segment, and the run-time's services. Each module defines program_main.
// A module is linked with module.ld and the module kit (module_start.S,
// module.cpp, dos_calls.S, dos.cpp, support.cpp): see docs/dos.md.

#include "platform/dos/service_call.h"

namespace dos::module {

size_t item_count();
// Copies item `index` into `to`, `width` bytes: the module's own width for it,
// or less when the caller said its field is narrower (the rest is blanked).
// False when there is no such item.
bool read_item(size_t index, char* to, size_t width);
// Writes back at most the caller's width of the item.
void write_item(size_t index, const char* from, size_t width);

void accept_command_line(char* text, size_t width);
void display_line(const char* text, size_t width);
// Part of a reason for standard error, which the run-time keeps for a
// redirected standard output too, as it keeps its own "coblib:" lines.
void tell_reason(const char* text, size_t size);

}  // namespace dos::module

// A CALL through the run-time, by the name of a program (".GNT" and ".INT"
// tried when it has no extension) or of a library (".LBR", which loads it).
// `items` point into this module's own data; the called program knows their
// widths. False when nothing was found to call, with the reason on standard
// error; else `result` gets the called program's value.
extern "C" int coblib_call(const char* name, void* const* items, size_t count, int* result);
// Whether the loaded library `library` holds `program`.
extern "C" int coblib_library_has(const char* library, size_t library_width, const char* program,
                                  size_t program_width);

// The module's program; its result goes back to the caller.
uint16_t program_main();
