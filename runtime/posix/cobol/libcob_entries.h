#pragma once
// The table of libcob's own entry points, typed by libcob's declarations:
// only the files that call libcob include it.

#include <cstddef>
#include <libcob.h>

namespace coblib {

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
    // cob_stop_run, which does not return; without its noreturn, which
    // clang makes a part of the type that the mangling then leaves out.
    void (*stop_run)(int);
    decltype(&cob_accept_arg_number) accept_arg_number;
    decltype(&cob_accept_arg_value) accept_arg_value;
    decltype(&cob_display_arg_number) display_arg_number;
};

// The table is set once, when libcob is first met, and read only after: a
// binding of libcob's, typed by libcob's own declarations, which no room
// but this one and the COBOL calls include.
extern __attribute__((visibility("hidden"))) Libcob libcob;

}  // namespace coblib
