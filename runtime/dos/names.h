#pragma once
// Program and library names as the DOS run-time keeps them: upper case,
// NUL-ended, at most kNameRoom - 1 bytes. A name that does not fit is refused.
// They compare and come apart by the rules of runtime/names.h.

#include <stddef.h>

#include "runtime/protocol.h"

namespace dos {

inline constexpr size_t kNameRoom = protocol::name_width + 1;

struct Name {
    char text[kNameRoom];
    size_t size;
};

// The name in `bytes` up to its trailing spaces, upper-cased; false when
// blank or too long.
bool make_name(const char* bytes, size_t width, Name& name);
bool same_name(const Name& a, const Name& b);
bool has_extension(const Name& name);
// Whether the name ends in `.ext` (given without its dot), in any case.
bool has_extension(const Name& name, const char* ext);
// `name` with `.ext` appended; false when it would not fit.
bool with_extension(const Name& name, const char* ext, Name& result);
// The file-name part: what follows the last '\\', '/' or ':'.
Name base_of(const Name& name);
// Whether `name` names `file`: exactly when it has an extension, else
// without the file's extension.
bool names_file(const Name& name, const Name& file);

}  // namespace dos
