#include "runtime/posix/run_state.h"

namespace coblib {

// The launcher's own state: only what the loader's checks and the folder
// listings it builds keep.
constinit LoaderState loader_state_object;

LoaderState& loader_state() { return loader_state_object; }

}  // namespace coblib
