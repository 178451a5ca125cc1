#pragma once
// What a DOS module's program sees: its items, which live in the caller's
// segment, and the run-time's services. Each module defines program_main.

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

}  // namespace dos::module

// The module's program; its result goes back to the caller.
uint16_t program_main();
