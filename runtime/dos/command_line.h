#pragma once
// The text the next program gets as its command line: at first the run's
// own arguments, the words of the command tail joined by single blanks, as
// the Linux run-time joins its arguments.

#include <stddef.h>

#include "runtime/protocol.h"

namespace dos {

struct CommandLine {
    char text[protocol::text_width];
    size_t size;
};

// The words of a command tail (blanks and tabs between them; a CR ends it).
void take_words(const char* tail, size_t size, CommandLine& line);
// `text` as it is, cut to the line's room.
void set_text(const char* text, size_t size, CommandLine& line);

}  // namespace dos
