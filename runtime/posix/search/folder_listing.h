#pragma once
// A folder's names as last read, remembered while the folder stays as it
// was, so that a search for a case variant reads a folder once per process.

#include "runtime/posix/run_state.h"

namespace coblib {

// The listing of `dir`, from memory while the folder is unchanged; null
// when it cannot be had.
const Listing* listing_of(const char* dir);

}  // namespace coblib
