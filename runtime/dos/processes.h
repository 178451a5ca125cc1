#pragma once
// Which programs the resident run-time serves. Its tables keep what each
// program loaded under that program's PSP; DOS frees a program's memory when
// it ends, so an entry lives only while its program does: while it is the
// current program or one of its parents. A PSP that begins a run again is a
// new program in the place of an ended one.

#include <stdint.h>

#include "runtime/dos/command_line.h"

namespace dos {

// Whether `psp` is the current program or one of its parents.
bool is_running(uint16_t psp);

// A launcher run: its program and the text the next program it starts gets.
struct Run {
    uint16_t psp;
    CommandLine line;
    // Started with the launcher's trace switch (/+T) first.
    bool traced;
};

class Runs {
public:
    // A launcher begins a run: its own command tail becomes its text. False
    // when the table holds as many runs as it can.
    bool begin(uint16_t psp);
    // Forgets the runs of programs that ended.
    void forget_ended();
    // The run of the current program, or of the nearest parent that has one.
    Run& current();

private:
public:
    static constexpr size_t kMaxRuns = 8;

private:
    Run runs_[kMaxRuns]{};
    size_t count_ = 0;
    Run none_{};
};

}  // namespace dos
