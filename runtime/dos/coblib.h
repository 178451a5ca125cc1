#pragma once
// The state of the DOS run-time COBLIB.DLE, shared by its services.

#include <stddef.h>

#include "runtime/dos/processes.h"
#include "runtime/dos/programs.h"

namespace dos {

// Where a program started with EXEC has its calls served: this far below
// the stack pointer before EXEC, past EXEC's frames and the registers DOS
// keeps on the caller's stack while the program runs.
inline constexpr uint32_t kBelowExec = 256;

Runs& runs();
Programs& programs();

}  // namespace dos
