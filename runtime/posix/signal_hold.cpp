#include "runtime/posix/signal_hold.h"

namespace coblib {

namespace {

// The mask is the thread's own, and so is the count of its holds; read
// in place, without a call into the loader for each hold.
__attribute__((tls_model("initial-exec"))) thread_local unsigned holds = 0;

}  // namespace

SignalHold::SignalHold() : outermost_(holds++ == 0) {
    if (!outermost_) return;
    sigset_t held;
    sigemptyset(&held);
    static const int termination[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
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

}  // namespace coblib
