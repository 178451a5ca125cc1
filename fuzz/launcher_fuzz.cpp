// The whole launcher over a run-time whose every answer comes from the fuzz
// input, checked for what must hold whatever the answers are.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/deliverables.h"
#include "launcher/launcher.h"
#include "runtime/file_name.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

// Filled with known patterns on both sides, so a write that strays just outside the record shows
// up after the run.
struct Guarded {
    unsigned char before[32];
    launcher::LaunchRecord record;
    unsigned char after[32];
};

// Plays the run-time for one launch: answers are drawn in order from the input, and each service
// call is logged and checked against the record. The record is shared by reference with the
// launcher, so changes are seen as they happen.
class FuzzRuntime final : public runtime::Services {
public:
    FuzzRuntime(const uint8_t* data, size_t size, Guarded& g) : data_(data), size_(size), g_(g) {}

    void run() {
        // setjmp gives 0 on the first pass and 1 when a service jumps back, which is how a
        // successful start or a stop ends the launch. Should the launcher simply return, neither
        // flag is set and the exactly-one-ending check fails.
        if (setjmp(leave_) == 0) launcher::Launcher(*this, g_.record).run();
    }

    // Service names in call order; the order checks after the run and the return_code check in
    // enter both depend on these exact strings.
    std::vector<std::string> ops;
    std::string console;
    bool started = false;
    bool stopped = false;
    uint16_t stop_code = 0;

    // Blanks the field first, then overwrites up to 159 bytes of it. A length beyond the field is
    // cut at its width, and no input is used up for the part cut off.
    void accept_command_line(runtime::Field text) override {
        enter("accept_command_line");
        runtime::fill_spaces(text);
        const size_t length = byte() % 160;
        for (size_t i = 0; i < length && i < text.width; ++i)
            text.data[i] = static_cast<char>(byte());
    }
    void set_command_line(runtime::Text) override { enter("set_command_line"); }
    void display_part(runtime::Text text) override {
        enter("display");
        console.append(text.data, text.width);
    }
    void display_line(runtime::Text text) override {
        enter("display");
        console.append(text.data, text.width);
        console += '\n';
    }
    runtime::CallResult call_program(runtime::Text name, const runtime::Field* items,
                                     size_t count) override {
        // The item count alone tells the two kinds of call apart: five items mean INITAPP, none
        // means a library.
        enter(count == 5 ? "call_initapp" : "call_library");
        check(count == 0 || count == 5, "calls hand over no items or INITAPP's five");
        if (count == 5) {
            check(std::memcmp(name.data, "INITAPP", name.width) == 0 && name.width == 7,
                  "five items go to INITAPP");
            const size_t widths[] = {1, 64, 32, 12, 65};
            for (size_t i = 0; i < 5; ++i) check(items[i].width == widths[i], "INITAPP item width");
        }
        const bool found = byte() & 1;
        const uint16_t value = static_cast<uint16_t>(byte() << 8 | byte());
        // Only the first two items are ever filled, and only when the program was found; the other
        // three stay as the launcher set them.
        if (found && count == 5) {
            items[0].data[0] = static_cast<char>(byte());
            const size_t length = byte() % 80;
            for (size_t i = 0; i < length && i < items[1].width; ++i)
                items[1].data[i] = static_cast<char>(byte());
        }
        // Kept even when the program was not found, since enter compares any later change of
        // return_code with it.
        last_call_value_ = value;
        return {found, value};
    }
    void cancel_program(runtime::Text name) override {
        enter(name.width == 7 && std::memcmp(name.data, "INITAPP", 7) == 0 ? "cancel_initapp"
                                                                           : "cancel_library");
    }
    void split_file_name(runtime::Text name, runtime::Field dir, runtime::Field file,
                         runtime::Field spare) override {
        enter("split");
        runtime::split_file_name(name, dir, file, spare);
    }
    void join_file_name(runtime::Field result, runtime::Text dir, runtime::Text file,
                        runtime::Text ext) override {
        enter("join");
        runtime::join_file_name(result, dir, file, ext);
    }
    void query_library(runtime::Field answer, runtime::Text, runtime::Text library) override {
        enter("query");
        check(library.width == 65 && library.data[0] == 64, "query name is length-prefixed");
        const uint8_t b = byte();
        // Half of the byte values become 0xFF and the rest pass unchanged: 5 gives 0xFF, 200 stays
        // 200. An exhausted input gives 0xFF as well.
        answer.data[0] = static_cast<char>(b < 128 ? 0xFF : b);
    }
    void start_program(runtime::Field status, runtime::Text, runtime::Text program) override {
        enter("start");
        check(status.data[0] == 2, "status is 2 before every start");
        check(program.width == 65 && program.data[0] == 64, "program name is length-prefixed");
        // Three byte values in four make the start fail, returning with the status still 2. Any
        // multiple of 4 starts the program, and so does an exhausted input, whose bytes read as 0.
        if (byte() % 4 != 0) return;
        started = true;
        std::longjmp(leave_, 1);
    }
    void stop_run(uint16_t code) override {
        enter("stop_run");
        stopped = true;
        stop_code = code;
        // Control must not go back to the launcher after a stop, so this jumps to run instead of
        // returning.
        std::longjmp(leave_, 1);
    }

private:
    // Past the end of the input every answer is 0, so a short input still drives a whole launch
    // and gives the same run each time.
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    // Every service sees the record as the last program call left it.
    void enter(const char* op) {
        // The record holds the code high byte first: bytes 1 and 2 make 258.
        const uint16_t code =
            static_cast<uint16_t>(g_.record.return_code[0] << 8 | g_.record.return_code[1]);
        if (code != seen_code_) {
            // ops.back() is still the previous service here because the current one is logged only
            // at the end. A call that returns the value already held shows no change and is not
            // examined.
            check(!ops.empty() && (ops.back() == "call_initapp" || ops.back() == "call_library"),
                  "return_code changes only after a program call");
            check(code == last_call_value_, "return_code holds the call's value");
            seen_code_ = code;
        }
        ops.emplace_back(op);
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    Guarded& g_;
    std::jmp_buf leave_;
    uint16_t seen_code_ = 0;
    uint16_t last_call_value_ = 0;
};

// Fields have a fixed width and no terminator, so the width is passed on and trailing blanks stay
// in the expected text.
std::string line(const char* text, size_t width) { return std::string(text, width) + "\n"; }

template <size_t N>
std::string line(const char (&field)[N]) {
    return line(field, N);
}

template <size_t N, size_t M>
std::string line(const char (&label)[N], const char (&field)[M]) {
    return std::string(label, N) + line(field);
}

template <size_t N>
bool blank(const char (&field)[N]) {
    return runtime::is_blank(runtime::Text{field, N});
}

// The report as its rules make it from what the run recorded.
std::string expected_report(const launcher::LaunchRecord& r) {
    // Rebuilt from the record after the run, not from the logged answers, so the comparison tests
    // that report and record agree.
    std::string out = line(r.msg_did_not_execute) + line(r.msg_reasons);
    // Either missing tool gives the same pair of lines, and both missing still give it once.
    if (r.no_parmread == 1 || r.no_initapp == 1)
        out += line(r.msg_tools_not_found) + line(r.msg_tools_without_programs);
    if (r.no_cfg == 1) out += line(r.msg_cfg_not_found);
    if (r.lookup_status == 1) {
        out += line(r.msg_init_not_specified);
        if (r.no_cfg != 1) out += line(r.msg_tag_not_recognised);
    } else if (!blank(r.init_program)) {
        // Reached only when lookup_status is not 1; with a blank init_program the report has no
        // line about it here.
        out += line(r.msg_init_not_found);
    }
    out += blank(r.app_name) ? line(r.msg_app_not_specified) : line(r.msg_app_not_found);
    out += line(r.msg_blank_line) + line(r.msg_parameters);
    out += line(r.param_cfg_name, r.cfg_name) + line(r.param_tag_name, r.tag_name) +
           line(r.param_tools_lib, r.tools_lib);
    if (r.lookup_status != 1) out += line(r.param_init_program, r.init_program);
    return out + line(r.param_app_library, r.app_library);
}

size_t count(const std::vector<std::string>& ops, const char* op) {
    size_t n = 0;
    for (const auto& o : ops) n += o == op;
    return n;
}

template <size_t N>
void fill_from(char (&field)[N], const uint8_t*& data, size_t& size) {
    // data and size are references, so what is used here is gone for the next reader. If the input
    // runs out, the rest of the field keeps its preset value.
    for (size_t i = 0; i < N && size > 0; ++i, ++data, --size) field[i] = static_cast<char>(*data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The low three bits shape the run: 5, binary 101, takes the launcher_b record, leaves
    // app_name as preset and overwrites tools_lib from the input.
    const uint8_t shape = *data++;
    --size;
    Guarded g;
    std::memset(g.before, 0xA5, sizeof g.before);
    std::memset(g.after, 0x5A, sizeof g.after);
    g.record = shape & 1 ? launcher::launcher_b_record() : launcher::launcher_a_record();
    // Odd settings reach the file-name routines and the report.
    if (shape & 2) fill_from(g.record.app_name, data, size);
    if (shape & 4) fill_from(g.record.tools_lib, data, size);
    // Copied after the overrides, so the later comparisons measure only what the launcher itself
    // changed.
    const launcher::LaunchRecord initial = g.record;

    // Gets only the bytes that the shape byte and the overrides left.
    FuzzRuntime rt(data, size, g);
    rt.run();
    const auto& r = g.record;

    for (unsigned char b : g.before) check(b == 0xA5, "write before the record");
    for (unsigned char b : g.after) check(b == 0x5A, "write after the record");
    // Everything from label_app_name to the end of the record counts as constant, so a field the
    // launcher writes must be placed before it.
    const size_t constants = offsetof(launcher::LaunchRecord, label_app_name);
    check(
        std::memcmp(reinterpret_cast<const char*>(&r) + constants,
                    reinterpret_cast<const char*>(&initial) + constants, sizeof r - constants) == 0,
        "message texts never change");
    // The 225 bytes run on from tag_name into the fields after it, so this count depends on the
    // record's layout and must follow any change to it.
    check(std::memcmp(r.tag_name, initial.tag_name, 225) == 0, "settings never change");
    check(std::memcmp(r.ext_lbr, initial.ext_lbr, 9) == 0, "extensions never change");
    check(r.init_program_length == 64 && r.query_ref_length == 64, "length bytes stay 64");
    check(r.fn_query == 42 && r.fn_start == 1, "function codes never change");

    const auto& ops = rt.ops;
    check(ops.front() == "accept_command_line", "arguments are read first");
    check(count(ops, "query") == 1 && count(ops, "call_initapp") == 1, "lookup runs once");
    // A second attempt is allowed only after the first start failed, because a successful one
    // leaves the launch at once.
    check(count(ops, "start") >= 1 && count(ops, "start") <= 2, "one or two attempts");
    for (size_t i = 0; i < ops.size(); ++i) {
        if (ops[i] == "call_initapp") check(ops[i + 1] == "cancel_initapp", "INITAPP released");
        // i is at least 1 here, as the first entry was already shown to be accept_command_line.
        if (ops[i] == "start") check(ops[i - 1] == "set_command_line", "text handed on");
    }
    check(rt.started != rt.stopped, "a run ends exactly one way");
    if (rt.stopped) {
        check(rt.stop_code != 0, "a run that started nothing never ends with 0");
        const std::string report = expected_report(r);
        // Compares only the end of the console, since a traced run may write other lines before
        // the report; the size test keeps the subtraction from wrapping.
        check(rt.console.size() >= report.size() &&
                  rt.console.compare(rt.console.size() - report.size(), report.size(), report) == 0,
              "the report follows its rules");
        if (r.trace_on != 1) check(rt.console == report, "quiet runs write only the report");
    } else if (r.trace_on != 1) {
        // Holds also when the first attempt failed and the second one started.
        check(rt.console.empty(), "quiet runs that start write nothing");
    }
    return 0;
}
