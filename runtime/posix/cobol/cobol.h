#pragma once
// The bridge to GnuCOBOL's libcob, which COBLIB.DLE does not link: a COBOL
// module brings libcob in with its own dependencies, and its handle then
// offers libcob's calls.

#include <stddef.h>

#include "runtime/posix/run_state.h"

namespace coblib {

// Before a module's entry runs: when the module's handle offers libcob,
// initialises it once and hands `text` on as the COBOL command line. The
// words ARGUMENT-NUMBER and ARGUMENT-VALUE see are `program` and the words
// of `text`, set when libcob starts and again for each program `starting`.
// True when the module runs on libcob.
bool prepare_cobol(void* handle, const char* program, size_t program_size, const char* text,
                   size_t text_size, bool starting);

// libcob's cob_init as the module's handle finds it, or null: whether the
// module runs on libcob, and on which.
const void* on_libcob(void* handle);

ProgramWords& program_words();

// The exit status for a program's result: 0 to 255 as it is, any other
// value 255, so that a non-zero code never comes out as zero.
int exit_status(int result);

// Ends the process with `status`, through libcob's clean-up once it is in.
// Output that standard output could not take makes a status of 0 a 1, and
// is said on standard error.
[[noreturn]] void end_process(int status);

}  // namespace coblib
