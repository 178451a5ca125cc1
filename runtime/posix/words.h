#pragma once
// The handed-on text as a program's arguments.

#include <stddef.h>

namespace coblib {

// Ends each blank-separated word of `text` with a NUL in place and appends
// it to `argv` from `argc`; returns the new count. `argv` needs a slot for
// every word a text of `size` bytes can hold.
int split_words(char* text, size_t size, char** argv, int argc);

}  // namespace coblib
