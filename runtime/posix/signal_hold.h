#pragma once
// The termination signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT) held off while
// the run-time is inside its own work: the loader, binding, libcob's set-up,
// unloading and the end of the run. Once libcob is set up its handler runs
// on such a signal and frees, locks and unloads what the interrupted code may
// hold half done: taken inside malloc, the loader or cob_init, it hangs the
// process or corrupts its heap. A signal that comes meanwhile is taken when
// the outermost hold ends, where nothing is half done; one that comes while
// the run ends is let go, and the run ends with its own status. A hold
// taken inside another costs nothing.

#include <signal.h>

namespace coblib {

class SignalHold {
public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

    // Ends the hold before its scope does; once only.
    void end();

private:
    bool outermost_;
    bool ended_ = false;
    sigset_t earlier_;
};

}  // namespace coblib
