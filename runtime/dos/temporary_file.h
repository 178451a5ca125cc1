#pragma once
// The file an executable library member is copied to, since EXEC runs only
// files: in %TEMP%, else %TMP%, else the current folder, named by the
// run-time and made with DOS's create-new call, so that no file already
// there is ever overwritten.

#include <stdint.h>

#include "platform/dos/search.h"

namespace dos {

// `path` gets the new file's name and `handle` the file open for writing;
// false when no folder of the three takes a new file.
bool create_temporary(char (&path)[kPathRoom], uint16_t& handle);

}  // namespace dos
