#pragma once
// A scripted run-time for the launcher's tests: every answer is set by the
// test, every call is logged with the bytes it was handed, and the console is
// kept as bytes. A start that succeeds and stop_run both leave the launcher
// for good, as the real run-time does.

#include <csetjmp>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "launcher/record.h"
#include "runtime/services.h"

namespace testing_support {

// Bytes of a field as one readable token: trailing spaces become "{+N}",
// bytes outside printable ASCII become "\xNN".
std::string render(runtime::Text text);

struct ScriptedProgram {
    bool found = true;
    uint16_t value = 0;
    // Writes the called program's answers into the items handed over.
    std::function<void(const runtime::Field* items, size_t count)> effect;
};

class FakeRuntime final : public runtime::Services {
public:
    // Answers of accept_command_line, one per call; the last one repeats.
    std::deque<std::string> command_lines{""};
    unsigned char query_answer = 0;
    // Programs and libraries by name without trailing spaces; any other name
    // is not found and gives back `not_found_value`.
    std::map<std::string, ScriptedProgram> programs;
    uint16_t not_found_value = 0xFFFF;
    std::set<std::string> startable;

    std::vector<std::string> log;
    std::string console;
    std::optional<std::string> started;
    std::optional<uint16_t> stop_code;

    void accept_command_line(runtime::Field text) override;
    void set_command_line(runtime::Text text) override;
    void display_part(runtime::Text text) override;
    void display_line(runtime::Text text) override;
    runtime::CallResult call_program(runtime::Text name, const runtime::Field* fields,
                                     size_t count) override;
    void cancel_program(runtime::Text name) override;
    void split_file_name(runtime::Text name, runtime::Field dir, runtime::Field file,
                         runtime::Field spare) override;
    void join_file_name(runtime::Field result, runtime::Text dir, runtime::Text file,
                        runtime::Text ext) override;
    void query_library(runtime::Field answer, runtime::Text function,
                       runtime::Text library) override;
    void start_program(runtime::Field status, runtime::Text function,
                       runtime::Text program) override;
    [[noreturn]] void stop_run(uint16_t code) override;

    // Runs the launcher on `record` until it starts a program or ends the run.
    void run(launcher::LaunchRecord& record);

private:
    std::jmp_buf leave_;
};

}  // namespace testing_support
