// BADOP.GNT, a test module: executes an invalid opcode.

#include "platform/dos/module.h"

uint16_t program_main() { __builtin_trap(); }
