/*
 * Defines the run-time's one state object and hands out its loader part.
 */
#include "runtime/posix/run_state.h"

namespace coblib {

constinit RunState run_state_object;

LoaderState& loader_state() { return run_state_object.loader; }

}  // namespace coblib
