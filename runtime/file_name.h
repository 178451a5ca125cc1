#pragma once
// File-name routines shared by every platform's run-time.
//
// The directory part of a name is everything up to and including its last
// '\', '/' or ':'; the file-name part is the rest, extension included.
// Names end before their trailing spaces. A result that does not fit its
// field leaves the field blank: a cut name could name another file.

#include "runtime/services.h"

namespace runtime {

bool is_blank(Text text);
// Width of `text` without its trailing spaces.
size_t trimmed_width(Text text);
void fill_spaces(Field field);

// Blanks `dir` and `file`, then fills them from their start. `spare` is not used.
void split_file_name(Text name, Field dir, Field file, Field spare);

// Builds directory + file name + "." + extension in `result`, blank-padded,
// replacing the file name's own extension. A directory that lacks a trailing
// separator gets one; a blank file name gives a blank result.
void join_file_name(Field result, Text dir, Text file, Text ext);

}  // namespace runtime
