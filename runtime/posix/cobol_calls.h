#pragma once
// The dynamic CALLs, CANCELs and STOP RUNs of the COBOL modules the run-time
// loads go through the run-time's own search before libcob's: each such
// module's imports of libcob's resolver are bound to the run-time right
// after it is loaded.

namespace coblib {

// Binds the module's COBOL calls; a module without libcob is left as it is.
// A libcob this run-time does not know is said once on standard error, and
// its modules then keep libcob's plain behaviour.
void bind_cobol_calls(void* handle);

}  // namespace coblib
