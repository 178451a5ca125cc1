#include "runtime/posix/signal_hold.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

namespace coblib {
namespace {

volatile sig_atomic_t taken = 0;

void take(int signal) { taken = signal; }

// The signal's handler set to note that it came, and put back after.
class Noted {
public:
    explicit Noted(int signal) : signal_(signal) {
        struct sigaction noting = {};
        noting.sa_handler = take;
        sigemptyset(&noting.sa_mask);
        sigaction(signal, &noting, &earlier_);
        taken = 0;
    }
    ~Noted() { sigaction(signal_, &earlier_, nullptr); }

private:
    int signal_;
    struct sigaction earlier_;
};

// raise() sends to this thread alone, so the signal is either taken before
// raise returns or held for as long as the mask holds it.
TEST(SignalHold, ATerminationSignalWaitsForTheOutermostHoldToEnd) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        Noted noted(signal);
        SignalHold outer;
        {
            SignalHold inner;
            raise(signal);
            EXPECT_EQ(taken, 0) << strsignal(signal) << " inside two holds";
        }
        EXPECT_EQ(taken, 0) << strsignal(signal) << " once the inner hold ended";
        outer.end();
        EXPECT_EQ(taken, signal) << strsignal(signal) << " once the outer hold ended";
        taken = 0;
        outer.end();
        raise(signal);
        EXPECT_EQ(taken, signal) << strsignal(signal) << " after the hold";
    }
}

TEST(SignalHold, HoldsOnlyTheTerminationSignalsAndLeavesTheMaskAsItFoundIt) {
    sigset_t before;
    sigemptyset(&before);
    sigaddset(&before, SIGUSR2);
    sigset_t saved;
    sigprocmask(SIG_BLOCK, &before, &saved);
    {
        Noted noted(SIGUSR1);
        SignalHold hold;
        raise(SIGUSR1);
        EXPECT_EQ(taken, SIGUSR1);
    }
    sigset_t after;
    sigprocmask(SIG_SETMASK, &saved, &after);
    EXPECT_EQ(sigismember(&after, SIGUSR2), 1);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        EXPECT_EQ(sigismember(&after, signal), 0) << strsignal(signal);
    }
}

}  // namespace
}  // namespace coblib
