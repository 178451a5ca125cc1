#pragma once
// libcob itself, as the run-time's COBOL calls meet it: its own entry
// points, found through the first COBOL module's handle, and whether a call
// of one of the names the run-time defines came from libcob's own code.
//
// COBLIB.DLE is loaded RTLD_GLOBAL before any module and defines libcob's
// resolver entry points (cob_resolve_cobol, cob_call_field, cob_cancel, ...)
// itself, so a COBOL module, loaded without RTLD_DEEPBIND, binds them to
// the run-time, and so does a module libcob loads. libcob's calls of the
// same names inside itself reach the run-time too; those are handed back.

#include <cstddef>
#include <libcob.h>

#include "runtime/posix/run_state.h"

namespace coblib {

struct LibcobVersion;

// libcob's own functions: those the run-time's answers forward to, and
// those it uses to answer.
struct Libcob {
    decltype(&cob_resolve_cobol) resolve_cobol;
    decltype(&cob_resolve_func) resolve_func;
    decltype(&cob_resolve) resolve;
    decltype(&cob_call_error) call_error;
    decltype(&cob_set_cancel) set_cancel;
    decltype(&cob_call_field) call_field;
    decltype(&cob_cancel) cancel;
    decltype(&cob_cancel_field) cancel_field;
    decltype(&cob_move) move;
    decltype(&cob_set_exception) set_exception;
    decltype(&cob_stop_run) stop_run;
    decltype(&cob_accept_arg_number) accept_arg_number;
    decltype(&cob_accept_arg_value) accept_arg_value;
    decltype(&cob_display_arg_number) display_arg_number;
};

// The table is set once, when libcob is first met, and read only after: a
// binding of libcob's, typed by libcob's own declarations, which no room
// but this one and the COBOL calls include.
extern __attribute__((visibility("hidden"))) Libcob libcob;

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
