#include "runtime/posix/run_state.h"

namespace coblib {

constinit RunState run_state_object;

}  // namespace coblib
