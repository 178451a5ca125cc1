#pragma once
// Program and library names as the DOS run-time keeps them: upper case,
// NUL-ended, at most kNameRoom - 1 bytes. A name that does not fit is refused.

#include <stddef.h>

namespace dos {

inline constexpr size_t kNameRoom = 65;

struct Name {
    char text[kNameRoom];
    size_t size;
};

// The name in `bytes` up to its trailing spaces, upper-cased; false when
// blank or too long.
bool make_name(const char* bytes, size_t width, Name& name);
bool same_name(const Name& a, const Name& b);
bool has_extension(const Name& name);
// `name` with `.ext` appended; false when it would not fit.
bool with_extension(const Name& name, const char* ext, Name& result);
bool ends_with(const Name& name, const char* suffix);
// The file-name part: what follows the last '\\', '/' or ':'.
Name base_of(const Name& name);
// Whether `name` names `file`: exactly when it has an extension, else
// without the file's extension.
bool names_file(const Name& name, const Name& file);

}  // namespace dos
