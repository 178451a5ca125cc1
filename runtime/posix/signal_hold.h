#pragma once
// The termination signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT) held off while
// the run-time is inside its own work: the loader, binding, libcob's set-up,
// unloading and the end of the run. Once libcob is set up its handler runs
// on such a signal and frees, locks and unloads what the interrupted code may
// hold half done: taken inside malloc, the loader or cob_init, it hangs the
// process or corrupts its heap. A signal that comes meanwhile is taken when
// the outermost hold ends, where nothing is half done. The hold at the end of
// the run lasts until exit has run libcob's clean-up: a signal held until
// then ends the process as it says. A hold taken inside another costs nothing.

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
    // Ends it when the process exits, before the handlers registered earlier
    // run: the termination signals then take their default action, and one
    // held meanwhile is taken at once.
    void end_at_exit();

private:
    bool outermost_;
    bool ended_ = false;
    sigset_t earlier_;
};

}  // namespace coblib
