#pragma once
// The C boundary of the Linux run-time COBLIB.DLE: what the launcher's
// start-up binds. What programs running under it may call is in
// runtime/program_api.h.

#include <stddef.h>
#include <stdint.h>

#include "runtime/program_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct coblib_field {
    char* data;
    size_t width;
} coblib_field;

// The layout of coblib_services; a change to the table changes it.
#define COBLIB_SERVICES_VERSION 1

// The run-time's services, handed to the program it enters (TRIGGER).
// Every field is a pointer and a width; names end before trailing spaces.
typedef struct coblib_services {
    // COBLIB_SERVICES_VERSION and the table's size, which the launcher
    // checks before it calls anything through the table.
    uint32_t version;
    uint32_t size;
    void (*accept_command_line)(char* text, size_t width);
    void (*set_command_line)(const char* text, size_t width);
    void (*display_part)(const char* text, size_t width);
    void (*display_line)(const char* text, size_t width);
    // Returns 1 when the program or library was found, else 0; *value gets
    // the 16-bit value the call gives back in both cases.
    int (*call_program)(const char* name, size_t width, const coblib_field* items, size_t count,
                        uint16_t* value);
    void (*cancel_program)(const char* name, size_t width);
    void (*split_file_name)(const char* name, size_t name_width, coblib_field dir,
                            coblib_field file, coblib_field spare);
    void (*join_file_name)(coblib_field result, const char* dir, size_t dir_width, const char* file,
                           size_t file_width, const char* ext, size_t ext_width);
    // `library` and `program` are length-prefixed names (length byte, then name).
    void (*query_library)(coblib_field answer, const char* function, size_t function_width,
                          const char* library, size_t library_width);
    void (*start_program)(coblib_field status, const char* function, size_t function_width,
                          const char* program, size_t program_width);
    void (*stop_run)(uint16_t code);
} coblib_services;

typedef void (*coblib_program)(const coblib_services* services);

// The run-time's entry, found by the start-up binding as "COBRUN": runs
// `trigger` under the run-time with the process's arguments. The run ends
// in stop_run or in a started program; should `trigger` come back instead,
// COBRUN returns 0.
int COBRUN(int argc, char** argv, coblib_program trigger);

#ifdef __cplusplus
}
#endif
