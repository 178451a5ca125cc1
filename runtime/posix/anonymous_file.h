#pragma once
// A file the loader or exec can reach that holds a library member's bytes.

#include "runtime/posix/program_image.h"

namespace coblib {

// The member's bytes in an anonymous file (memfd_create, or an unlinked
// temporary file where that is missing); -1 when it cannot be made.
int anonymous_copy(const ProgramImage& image, bool close_on_exec);

}  // namespace coblib
