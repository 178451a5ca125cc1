#pragma once
// The invalid-opcode trap of every DOS program of the project.

namespace dos {

void install_trap();
void remove_trap();

// Each program says what to undo before the trap ends the current process.
void undo_before_trap_exit();

}  // namespace dos
