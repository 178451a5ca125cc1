#include "runtime/posix/signal_hold.h"

#include <stdlib.h>

#include "runtime/posix/run_state.h"

namespace coblib {

namespace {

// The mask is the thread's own, and so is the count of its holds: kept per
// thread, not in the state object, and read in place, without a call into
// the loader for each hold.
__attribute__((tls_model("initial-exec"))) thread_local unsigned holds = 0;

constexpr int termination[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// libcob's handler would clean up once more what its clean-up has just
// freed: a signal now gets the default action, unless it is ignored.
void end_hold_at_exit() {
    for (int signal : termination) {
        struct sigaction now;
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) {
            struct sigaction fresh = {};
            fresh.sa_handler = SIG_DFL;
            sigaction(signal, &fresh, nullptr);
        }
    }
    sigprocmask(SIG_SETMASK, &run_state().signals.mask_at_exit, nullptr);
}

}  // namespace

SignalHold::SignalHold() : outermost_(holds++ == 0) {
    if (!outermost_) return;
    sigset_t held;
    sigemptyset(&held);
    for (int signal : termination) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &earlier_);
}

SignalHold::~SignalHold() { end(); }

void SignalHold::end() {
    if (ended_) return;
    ended_ = true;
    --holds;
    if (outermost_) sigprocmask(SIG_SETMASK, &earlier_, nullptr);
}

void SignalHold::end_at_exit() {
    if (!outermost_ || ended_) return;
    run_state().signals.mask_at_exit = earlier_;
    atexit(end_hold_at_exit);
}

}  // namespace coblib
