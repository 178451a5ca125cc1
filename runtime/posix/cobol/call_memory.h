#pragma once
// What the COBOL CALLs were answered, kept as libcob keeps its own call
// table: a name once resolved is found here at its later CALLs, with no
// search and no system call, whoever answered it. A name found nowhere is
// not kept, so that a file made later is found as libcob would find it; nor
// is a library's name, which a CANCEL releases.

#include <stddef.h>

namespace coblib::call_memory {

enum class Answer { run_time, libcob };

// The entry kept for `name` CALLed with libcob's `fold_case`, or null.
void* recall(const char* name, size_t size, int fold_case);

// Keeps `entry` for `name`; gives it back. Out of memory, the name is
// searched for again at its next CALL.
void* keep(const char* name, size_t size, int fold_case, void* entry, Answer answer);

// For a CANCEL of `name`: forgets what libcob's search answered for it,
// whatever the folding and directory part, since libcob may unload it
// (COB_PHYSICAL_CANCEL).
// What the run-time answered stays loaded and is kept.
void forget_libcob(const char* name, size_t size);

}  // namespace coblib::call_memory
