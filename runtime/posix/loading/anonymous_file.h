#pragma once
// A file the loader or exec can reach that holds a library member's bytes.

#include "runtime/posix/loading/program_image.h"

namespace coblib {

// The member's bytes in an anonymous file (memfd_create, or, where that is
// refused, an unlinked temporary file in $TMPDIR, else in /tmp); for exec,
// open for reading only, so that it can be executed, and for the loader,
// close-on-exec. -1, with `why` set, when it cannot be made or the library
// has changed since its member table was read.
int anonymous_copy(const ProgramImage& image, bool for_exec, bool close_on_exec, const char*& why);

// Writes the member's bytes to `to` from where it stands; false, with `why`
// set, when they cannot all be written or the library has changed since
// its member table was read.
bool copy_member_to(const ProgramImage& image, int to, const char*& why);

}  // namespace coblib
