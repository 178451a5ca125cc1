#include "runtime/posix/signal_hold.h"

namespace coblib {

SignalHold::SignalHold() {
    sigset_t held;
    sigemptyset(&held);
    static const int termination[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    for (int signal : termination) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &earlier_);
}

SignalHold::~SignalHold() { sigprocmask(SIG_SETMASK, &earlier_, nullptr); }

}  // namespace coblib
