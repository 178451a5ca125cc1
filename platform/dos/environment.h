#pragma once
// Reading a program's environment block (segment at PSP:2Ch): its variables,
// and the program's own full path after the block's closing empty string.

#include <stddef.h>
#include <stdint.h>

namespace dos {

uint16_t environment_of(uint16_t psp);
uint16_t parent_of(uint16_t psp);

// Copies the value of `name` with its NUL; false when missing or longer than `room`.
bool variable(uint16_t environment, const char* name, char* value, size_t room);
// The program path stored after the variables; false when missing or too long.
bool program_path(uint16_t environment, char* path, size_t room);

}  // namespace dos
