#include "runtime/dos/processes.h"

#include "platform/dos/dos.h"
#include "platform/dos/environment.h"

namespace dos {
namespace {

// Deeper than any chain of programs DOS has memory for.
constexpr int kMaxDepth = 32;

}  // namespace

bool is_running(uint16_t psp) {
    uint16_t at = current_psp();
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        if (at == psp) return true;
        const uint16_t parent = parent_of(at);
        // The shell is its own parent.
        if (parent == at || parent == 0) return false;
        at = parent;
    }
    return false;
}

void Runs::forget_ended() {
    size_t kept = 0;
    for (size_t i = 0; i < count_; ++i)
        if (is_running(runs_[i].psp)) runs_[kept++] = runs_[i];
    count_ = kept;
}

bool Runs::begin(uint16_t psp) {
    forget_ended();
    // A run of the same PSP is an ended program's: this one replaces it.
    size_t kept = 0;
    for (size_t i = 0; i < count_; ++i)
        if (runs_[i].psp != psp) runs_[kept++] = runs_[i];
    count_ = kept;
    if (count_ == kMaxRuns) return false;
    Run& run = runs_[count_++];
    run.psp = psp;
    char tail[kTailRoom];
    take_words(tail, command_tail(psp, tail), run.line);
    const char* text = run.line.text;
    run.traced = run.line.size >= 3 && text[0] == '/' && text[1] == '+' && (text[2] | 0x20) == 't';
    return true;
}

Run& Runs::current() {
    for (uint16_t at = current_psp(), depth = 0; depth < kMaxDepth; ++depth) {
        for (size_t i = count_; i > 0; --i)
            if (runs_[i - 1].psp == at) return runs_[i - 1];
        const uint16_t parent = parent_of(at);
        if (parent == at || parent == 0) break;
        at = parent;
    }
    return none_;
}

}  // namespace dos
