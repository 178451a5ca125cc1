#pragma once
// The launcher program, known to the run-time as TRIGGER: its main sequence
// and the steps it runs once each, working on the one LaunchRecord.

#include "launcher/record.h"
#include "runtime/services.h"

namespace launcher {

class Launcher {
public:
    Launcher(runtime::Services& rt, LaunchRecord& record) : rt_(rt), r_(record) {}

    // Runs every step once, in order, and ends the run unless a program started.
    void run();

    void read_arguments();
    void echo_settings();
    void load_tools_library();
    void lookup_initial_program();
    void release_tools_library();
    void choose_and_start();
    void try_start();
    void report_failure();

    // The exit status of a run the launcher ends itself.
    uint16_t exit_status() const;

private:
    bool tracing() const { return r_.trace_on == 1; }
    // One console line: a label completed by a field.
    void show(runtime::Text label, runtime::Text value);
    void store_return_code(uint16_t value);

    runtime::Services& rt_;
    LaunchRecord& r_;
};

// The entry of each deliverable: its own record, started once per process.
void trigger(runtime::Services& rt);

}  // namespace launcher
