#pragma once
// What the COBOL CALLs were answered, kept as libcob keeps its own call
// table: a name once resolved is found here at its later CALLs, with no
// search and no system call, whoever answered it. A name found nowhere is
// not kept, so that a file made later is found as libcob would find it; nor
// is a library's name, which a CANCEL releases.

#include <stddef.h>

namespace coblib::call_memory {

enum class Answer { run_time, libcob };

// The entry kept for `name` CALLed with libcob's `fold_case`, or null;
// `libcob_first` tells whether libcob answered it before a CANCEL.
void* recall(const char* name, size_t size, int fold_case, bool& libcob_first);

// Keeps `entry` for `name`, in place of what was kept; gives it back. Out
// of memory, the name is searched for again at its next CALL.
void* keep(const char* name, size_t size, int fold_case, void* entry, Answer answer);

// For a CANCEL of `name` (whatever its folding and directory part): what
// libcob answered is asked of libcob again at the next CALL, since libcob
// may have unloaded it (COB_PHYSICAL_CANCEL); libcob's own table then
// answers as under cobcrun. What the run-time answered stays loaded and kept.
void cancelled(const char* name, size_t size);

}  // namespace coblib::call_memory
