/*
 * Plays a scripted run-time behind the launcher: the calls that reach its log are written there
 * before they act, so an entry shows the fields as they were handed over, not as they came back.
 * Answers come from members the test fills beforehand, while display output goes to the console
 * string and not to the log. run() sets the jump point that start_program and stop_run leave
 * through, so a test that drives launcher steps directly must not reach a successful start or a
 * stop.
 */
#include "tests/fake_runtime.h"

#include <cstdio>

#include "launcher/launcher.h"
#include "runtime/file_name.h"

namespace testing_support {

// Backslash, brace and bar are escaped too, because the log uses them as its own syntax. A 64-wide
// field holding APPS\ZIZERAZ gives "APPS\x5CZIZERAZ{+52}".
std::string render(runtime::Text text) {
    const size_t width = runtime::trimmed_width(text);
    std::string out;
    for (size_t i = 0; i < width; ++i) {
        // Without the unsigned cast a byte above 0x7F could turn negative and print as more than
        // two hex digits.
        const auto byte = static_cast<unsigned char>(text.data[i]);
        if (byte < 0x20 || byte > 0x7E || byte == '\\' || byte == '{' || byte == '|') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += static_cast<char>(byte);
        }
    }
    if (width < text.width) out += "{+" + std::to_string(text.width - width) + "}";
    return out;
}

namespace {

// Keeps the raw bytes, unlike render, so the keys of `programs` and `startable` are written with a
// plain backslash.
std::string name_of(runtime::Text text) {
    return std::string(text.data, runtime::trimmed_width(text));
}

std::string items(std::initializer_list<runtime::Text> texts) {
    std::string out;
    for (const runtime::Text& text : texts) out += (out.empty() ? "" : " | ") + render(text);
    return out;
}

}  // namespace

void FakeRuntime::accept_command_line(runtime::Field text) {
    log.push_back("accept_command_line[" + std::to_string(text.width) + "]");
    // Copied before the pop destroys it; the deque must hold at least one entry.
    const std::string answer = command_lines.front();
    if (command_lines.size() > 1) command_lines.pop_front();
    runtime::fill_spaces(text);
    for (size_t i = 0; i < answer.size() && i < text.width; ++i) text.data[i] = answer[i];
}

void FakeRuntime::set_command_line(runtime::Text text) {
    log.push_back("set_command_line(" + render(text) + ")");
}

void FakeRuntime::display_part(runtime::Text text) { console.append(text.data, text.width); }

void FakeRuntime::display_line(runtime::Text text) {
    console.append(text.data, text.width);
    console += '\n';
}

runtime::CallResult FakeRuntime::call_program(runtime::Text name, const runtime::Field* fields,
                                              size_t count) {
    std::string entry = "call_program(" + render(name);
    for (size_t i = 0; i < count; ++i) entry += " | " + render(fields[i]);
    log.push_back(entry + ")");
    const auto program = programs.find(name_of(name));
    if (program == programs.end()) return {false, not_found_value};
    // Runs after the entry is logged, so what the effect writes first shows up in a later call.
    if (program->second.found && program->second.effect) program->second.effect(fields, count);
    return {program->second.found, program->second.value};
}

void FakeRuntime::cancel_program(runtime::Text name) {
    log.push_back("cancel_program(" + render(name) + ")");
}

void FakeRuntime::split_file_name(runtime::Text name, runtime::Field dir, runtime::Field file,
                                  runtime::Field spare) {
    log.push_back("split_file_name(" + items({name, dir, file, spare}) + ")");
    runtime::split_file_name(name, dir, file, spare);
}

void FakeRuntime::join_file_name(runtime::Field result, runtime::Text dir, runtime::Text file,
                                 runtime::Text ext) {
    log.push_back("join_file_name(" + items({result, dir, file, ext}) + ")");
    runtime::join_file_name(result, dir, file, ext);
}

void FakeRuntime::query_library(runtime::Field answer, runtime::Text function,
                                runtime::Text library) {
    log.push_back("query_library(" + items({answer, function, library}) + ")");
    answer.data[0] = static_cast<char>(query_answer);
}

void FakeRuntime::start_program(runtime::Field status, runtime::Text function,
                                runtime::Text program) {
    log.push_back("start_program(" + items({status, function, program}) + ")");
    // The first byte is a prefix (the '@' in the expected logs), so the field must be at least one
    // byte wide.
    const std::string name = name_of(runtime::Text{program.data + 1, program.width - 1});
    // An unknown name returns normally with `status` untouched, and the launcher carries on.
    if (!startable.contains(name)) return;
    started = name;
    std::longjmp(leave_, 1);
}

void FakeRuntime::stop_run(uint16_t code) {
    log.push_back("stop_run(" + std::to_string(code) + ")");
    stop_code = code;
    std::longjmp(leave_, 1);
}

void FakeRuntime::run(launcher::LaunchRecord& record) {
    // The launcher holds no objects with destructors, so leaving it by
    // longjmp skips nothing.
    if (setjmp(leave_) == 0) launcher::Launcher(*this, record).run();
}

}  // namespace testing_support
