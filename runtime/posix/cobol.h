#pragma once
// The bridge to GnuCOBOL's libcob, which COBLIB.DLE does not link: a COBOL
// module brings libcob in with its own dependencies, and its handle then
// offers libcob's calls.

#include <stddef.h>

namespace coblib {

// Before a module's entry runs: when the module's handle offers libcob,
// initialises it once (its argv built from `program` and the words of
// `text`) and hands `text` on as the COBOL command line. True when the
// module runs on libcob.
bool prepare_cobol(void* handle, const char* program, size_t program_size, const char* text,
                   size_t text_size);

// Ends the process with `status`, through libcob's clean-up once it is in.
[[noreturn]] void end_process(int status);

}  // namespace coblib
