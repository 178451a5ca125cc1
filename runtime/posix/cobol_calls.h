#pragma once
// The dynamic CALLs, CANCELs and STOP RUNs of the COBOL modules the run-time
// loads go through the run-time's own search before libcob's: the run-time
// defines libcob's resolver entry points, which every module loaded after
// it binds to, and answers them here.

namespace coblib {

// Takes libcob at the first module on it; a module without libcob is left
// as it is. A libcob this run-time does not know is said once on standard
// error, and its modules then keep libcob's plain behaviour.
void bind_cobol_calls(void* handle);

}  // namespace coblib
