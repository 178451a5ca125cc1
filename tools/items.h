#pragma once
// Widths of the items INITAPP and PARMREAD receive by reference, and the one
// way a name is put into a fixed-width field.

#include <stddef.h>

#include "runtime/names.h"
#include "runtime/protocol.h"
#include "tools/config.h"

namespace tools {

using protocol::config_name_width;
using protocol::tag_width;
using protocol::tools_file_width;

// The callers check that `size` fits; the rest of the field is blanked.
inline void put_name(char* field, size_t width, const char* name, size_t size) {
    for (size_t i = 0; i < width; ++i) field[i] = i < size ? name[i] : ' ';
}

// Says on the platform's standard error that `program` got `given` of its
// `wanted` items and so ends with the failed-call value: a tools module
// named as the program to start is started with none.
void tell_too_few_items(const char* program, size_t given, size_t wanted);

}  // namespace tools
