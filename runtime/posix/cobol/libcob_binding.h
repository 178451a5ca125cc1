#pragma once
// libcob itself, as the run-time's COBOL calls meet it: taken at the first
// COBOL module, and whether a call of one of the names the run-time
// defines came from libcob's own code.
//
// COBLIB.DLE is loaded RTLD_GLOBAL before any module and defines libcob's
// resolver entry points (cob_resolve_cobol, cob_call_field, cob_cancel, ...)
// itself, so a COBOL module, loaded without RTLD_DEEPBIND, binds them to
// the run-time, and so does a module libcob loads. libcob's calls of the
// same names inside itself reach the run-time too; those are handed back.

#include <stdint.h>

#include "runtime/posix/run_state.h"

namespace coblib {

struct LibcobVersion;

// Takes the libcob of a module just loaded, the first time one is met:
// true when the run-time answers the COBOL calls (libcob is a version it
// knows, offering every call it needs). A module without libcob leaves the
// question open for the next one.
bool take_libcob(void* handle);

const LibcobVersion& taken_libcob_version();

// Whether a call of one of libcob's entry points, returning to `caller`, is
// the run-time's to answer: libcob is taken, and the call came neither from
// libcob (its inner calls stay libcob's, as they were when modules bound
// libcob's own) nor from the run-time (whose calls into libcob return there,
// so that a call libcob makes as its last step is seen as libcob's too).
inline bool run_time_answers(const void* caller) {
    const LibcobBinding& b = run_state().libcob_binding;
    const auto at = reinterpret_cast<uintptr_t>(caller);
    return b.taken && (at < b.libcob_start || at >= b.libcob_end) &&
           (at < b.own_start || at >= b.own_end);
}

// libcob's own `name`, for a call the run-time does not answer before
// libcob is taken, or of a call a refused libcob lacks: looked up where its
// caller's own symbols are. A name found nowhere ends the run as the
// loader's lazy binding would have.
void* libcob_entry_for(const char* name, const void* caller);

template <typename F>
F own_or_callers(F known, const char* name, const void* caller) {
    return known != nullptr ? known : reinterpret_cast<F>(libcob_entry_for(name, caller));
}

}  // namespace coblib
