#include "launcher/launcher.h"

#include "runtime/file_name.h"

namespace launcher {
namespace {

using protocol::LookupStatus;
using runtime::Field;
using runtime::Text;

bool is(unsigned char status, LookupStatus expected) {
    // The status is a raw byte from another program; a value outside the enumeration simply
    // matches nothing.
    return status == static_cast<unsigned char>(expected);
}

// Written over the other failure statuses so that they all take the same path as a lookup that
// named no program.
constexpr unsigned char fallen_back = static_cast<unsigned char>(LookupStatus::no_program);

template <size_t N>
Field field(char (&bytes)[N]) {
    return Field{bytes, N};
}

Field field(unsigned char& byte) { return Field{reinterpret_cast<char*>(&byte), 1}; }

// A length byte and the name that follows it, as one item.
Field length_prefixed(unsigned char& length) { return Field{reinterpret_cast<char*>(&length), 65}; }

template <size_t N>
void blank(char (&bytes)[N]) {
    runtime::fill_spaces(field(bytes));
}

}  // namespace

void Launcher::run() {
    read_arguments();
    echo_settings();
    load_tools_library();
    lookup_initial_program();
    release_tools_library();
    choose_and_start();
    // Reached only when every attempt to start has come back.
    rt_.stop_run(exit_status());
}

void Launcher::show(Text label, Text value) {
    rt_.display_part(label);
    rt_.display_line(value);
}

uint16_t Launcher::exit_status() const {
    const uint16_t code = static_cast<uint16_t>(r_.return_code[0] << 8 | r_.return_code[1]);
    // Reaching the end means nothing started: never report that as success.
    return code == 0 ? 1 : code;
}

void Launcher::store_return_code(uint16_t value) {
    // High byte first, whatever the machine's own order: 300 is stored as 1 and 44.
    r_.return_code[0] = static_cast<unsigned char>(value >> 8);
    r_.return_code[1] = static_cast<unsigned char>(value & 0xFF);
}

void Launcher::read_arguments() {
    rt_.accept_command_line(field(r_.arg_text));
    char* text = r_.arg_text;
    // The switch counts only at the very start of the text: "/+T ABC" turns tracing on and leaves
    // "ABC".
    if (text[0] != '/' || text[1] != '+' || (text[2] != 'T' && text[2] != 't')) return;
    r_.trace_on = 1;
    // The character after the switch goes with it, whatever it is.
    constexpr size_t kSwitch = 4;
    // Copying upwards reads each byte before it is overwritten. The last four are then blanked, or
    // the end of a full text would appear twice.
    for (size_t i = kSwitch; i < sizeof r_.arg_text; ++i) text[i - kSwitch] = text[i];
    for (size_t i = sizeof r_.arg_text - kSwitch; i < sizeof r_.arg_text; ++i) text[i] = ' ';
}

void Launcher::echo_settings() {
    if (!tracing()) return;
    show(field(r_.label_app_name), field(r_.app_name));
    show(field(r_.label_cfg_name), field(r_.cfg_name));
    show(field(r_.label_tag_name), field(r_.tag_name));
    show(field(r_.label_tools_lib), field(r_.tools_lib));
}

void Launcher::load_tools_library() {
    blank(r_.tools_dir);
    blank(r_.tools_file);
    rt_.split_file_name(field(r_.tools_lib), field(r_.tools_dir), field(r_.tools_file),
                        field(r_.split_spare));
    blank(r_.tools_lib_path);
    blank(r_.tools_lib_bare);
    rt_.join_file_name(field(r_.tools_lib_path), field(r_.tools_dir), field(r_.tools_file),
                       field(r_.ext_lbr));
    // The library is loaded by its path but queried by its bare name, hence the two joins.
    rt_.join_file_name(field(r_.tools_lib_bare), field(r_.blank_dir), field(r_.tools_file),
                       field(r_.ext_lbr));
    for (size_t i = 0; i < sizeof r_.query_name; ++i) r_.query_name[i] = r_.tools_lib_bare[i];
    rt_.query_library(field(r_.lib_answer), field(r_.fn_query),
                      length_prefixed(r_.query_ref_length));
    // release_tools_library tests this same answer, so it cancels nothing that was not called for
    // here.
    if (r_.lib_answer != kLoadLibrary) return;

    const runtime::CallResult loaded = rt_.call_program(field(r_.tools_lib_path), nullptr, 0);
    store_return_code(loaded.value);
    // Not fatal: the lookup still runs, and its own result decides what happens.
    if (!loaded.found && tracing()) show(field(r_.msg_cannot_find), field(r_.tools_lib_path));
}

void Launcher::lookup_initial_program() {
    r_.initapp_failed = 0;
    // The order and the widths (1, 64, 32, 12 and 65 bytes) are what INITAPP is called with. The
    // status and program name are read back from the first two.
    const Field items[] = {field(r_.lookup_status), field(r_.init_program), field(r_.tag_name),
                           field(r_.tools_file), field(r_.cfg_name)};
    const runtime::CallResult called =
        rt_.call_program(field(r_.name_initapp), items, sizeof items / sizeof items[0]);
    store_return_code(called.value);
    if (!called.found) r_.initapp_failed = 1;
    rt_.cancel_program(field(r_.name_initapp));
}

void Launcher::release_tools_library() {
    if (r_.lib_answer != kLoadLibrary) return;
    // The library stays loaded when the program to start was found in it.
    if (is(r_.lookup_status, LookupStatus::found_in_tools_library)) return;
    rt_.cancel_program(field(r_.tools_lib));
}

void Launcher::choose_and_start() {
    // Stands before the cases below, which set this same status; after them it would also be shown
    // for their failures.
    if (is(r_.lookup_status, LookupStatus::no_program) && tracing()) {
        rt_.display_line(field(r_.msg_no_initial_program));
    }
    if (is(r_.lookup_status, LookupStatus::no_config)) {
        if (tracing()) show(field(r_.msg_cannot_find), field(r_.cfg_name));
        // The flag is set because the status that held the cause is overwritten next, and the
        // report needs it.
        r_.no_cfg = 1;
        r_.lookup_status = fallen_back;
    }
    if (is(r_.lookup_status, LookupStatus::no_parmread)) {
        if (tracing()) rt_.display_line(field(r_.msg_no_parmread));
        r_.no_parmread = 1;
        r_.lookup_status = fallen_back;
    }
    // Comes last, so a lookup that never ran falls back whatever the status byte holds.
    if (r_.initapp_failed == 1) {
        if (tracing()) rt_.display_line(field(r_.msg_no_initapp));
        r_.no_initapp = 1;
        r_.lookup_status = fallen_back;
    }

    if (is(r_.lookup_status, LookupStatus::no_program)) {
        blank(r_.app_dir);
        blank(r_.app_file);
        blank(r_.app_library);
        rt_.split_file_name(field(r_.app_name), field(r_.app_dir), field(r_.app_file),
                            field(r_.split_spare));
        rt_.join_file_name(field(r_.app_library), field(r_.app_dir), field(r_.app_file),
                           field(r_.ext_lbr));
        const runtime::CallResult loaded = rt_.call_program(field(r_.app_library), nullptr, 0);
        store_return_code(loaded.value);
        if (!loaded.found && tracing()) show(field(r_.msg_no_app_library), field(r_.app_library));
        rt_.join_file_name(field(r_.init_program), field(r_.blank_dir), field(r_.app_file),
                           field(r_.ext_gnt));
        if (tracing()) show(field(r_.msg_attempting), field(r_.init_program));
        // Returning means the start failed; the same name is then tried with the other extension.
        try_start();
        if (tracing()) show(field(r_.msg_cannot_find), field(r_.init_program));
        rt_.join_file_name(field(r_.init_program), field(r_.blank_dir), field(r_.app_file),
                           field(r_.ext_int));
        if (tracing()) show(field(r_.msg_attempting), field(r_.init_program));
    }
    // The second attempt after a fallback, or the only one for a program the lookup named.
    try_start();
    report_failure();
}

void Launcher::try_start() {
    // Set anew for each attempt, so the second does not begin with what the first left.
    r_.start_status = 2;
    // The text is blank when no arguments were given or only the trace switch was; the command
    // line is then read again.
    if (runtime::is_blank(field(r_.arg_text))) rt_.accept_command_line(field(r_.arg_text));
    rt_.set_command_line(field(r_.arg_text));
    rt_.start_program(field(r_.start_status), field(r_.fn_start),
                      length_prefixed(r_.init_program_length));
}

void Launcher::report_failure() {
    rt_.display_line(field(r_.msg_did_not_execute));
    rt_.display_line(field(r_.msg_reasons));
    if (r_.no_parmread == 1 || r_.no_initapp == 1) {
        rt_.display_line(field(r_.msg_tools_not_found));
        rt_.display_line(field(r_.msg_tools_without_programs));
    }
    if (r_.no_cfg == 1) rt_.display_line(field(r_.msg_cfg_not_found));
    const bool fell_back = is(r_.lookup_status, LookupStatus::no_program);
    if (fell_back) {
        rt_.display_line(field(r_.msg_init_not_specified));
        // Without a configuration the tag was never looked for, so it is not blamed.
        if (r_.no_cfg != 1) rt_.display_line(field(r_.msg_tag_not_recognised));
    } else if (!runtime::is_blank(field(r_.init_program))) {
        rt_.display_line(field(r_.msg_init_not_found));
    }
    rt_.display_line(runtime::is_blank(field(r_.app_name)) ? field(r_.msg_app_not_specified)
                                                           : field(r_.msg_app_not_found));
    rt_.display_line(field(r_.msg_blank_line));
    rt_.display_line(field(r_.msg_parameters));
    show(field(r_.param_cfg_name), field(r_.cfg_name));
    show(field(r_.param_tag_name), field(r_.tag_name));
    show(field(r_.param_tools_lib), field(r_.tools_lib));
    // After a fallback init_program holds the last name tried, not one from the lookup, so it is
    // left out.
    if (!fell_back) {
        show(field(r_.param_init_program), field(r_.init_program));
    }
    show(field(r_.param_app_library), field(r_.app_library));
}

}  // namespace launcher
