#pragma once
// What the launcher, the run-time and the tools agree on, on every platform:
// the INITAPP statuses, the run-time routines' function codes and answers,
// the widths of the items that cross, and the values of a failed call.

#include <stddef.h>
#include <stdint.h>

#include "runtime/program_api.h"

namespace protocol {

// INITAPP's answer in its status item.
enum class LookupStatus : uint8_t {
    found = 0,
    no_program = 1,
    no_config = 2,
    no_parmread = 3,
    found_in_tools_library = 4,
};

// The function byte of routine 0x91: ask whether a library must be loaded, or start a program.
inline constexpr uint8_t query_function = 42;
inline constexpr uint8_t start_function = 1;
// Routine 0x91's answer to `query_function`.
inline constexpr uint8_t library_loaded = 0;
inline constexpr uint8_t library_not_loaded = 0xFF;

// The argument text a launcher hands on, at most.
inline constexpr size_t text_width = 128;
// A program or library name, and the room of a length-prefixed name.
inline constexpr size_t name_width = 64;
inline constexpr size_t tag_width = 32;
inline constexpr size_t tools_file_width = 12;
inline constexpr size_t config_name_width = 65;

// The most items one call hands over, on every platform.
inline constexpr size_t item_max = COBLIB_ITEM_MAX;
// The value a call gives back when it finds nothing it can run.
inline constexpr uint16_t failed_call_value = COBLIB_FAILED_CALL;

}  // namespace protocol
