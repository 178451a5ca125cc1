#pragma once
// The state of the DOS run-time COBLIB.DLE, shared by its services.

#include <stddef.h>

#include "runtime/dos/processes.h"
#include "runtime/dos/programs.h"

namespace dos {

Runs& runs();
Programs& programs();

}  // namespace dos
