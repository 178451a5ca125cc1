/*
 * Defines the launcher's working storage as one plain struct and builds its starting contents at
 * compile time. make_record() zeroes the struct, pads the text fields with spaces and then lays
 * the settings over them with put(), so the order of those passes matters. Fixed console texts go
 * in through put_exact(), which ties each one to the width of its field. The assertions at the end
 * pin offsets and the total size, so changing the width of one field stops the build.
 */
#pragma once
// The launcher's one working record: settings, work fields, status codes,
// flags, constants, the return code and every console text, in a fixed
// order at fixed widths. Every byte without a value of its own is a space.

#include <stddef.h>
#include <stdint.h>

#include "runtime/protocol.h"

namespace launcher {

inline constexpr unsigned char kLoadLibrary = protocol::library_not_loaded;

// Text fields carry no NUL: a value is padded with spaces to the array width, so a reader must go
// by the width and not look for a terminator. Members have to stay byte-sized, since a wider type
// would raise the alignment above 1 and could open gaps.
struct LaunchRecord {
    char tag_name[32];
    char app_name[64];
    char cfg_name[65];
    char tools_lib[64];
    char ident_stamp[30];
    unsigned char lookup_status;
    unsigned char initapp_failed;
    unsigned char lib_answer;
    unsigned char trace_on;
    char arg_text[128];
    unsigned char init_program_length;  // with init_program: init_program_ref
    char init_program[64];
    unsigned char start_status;
    char blank_dir[2];
    char split_spare[64];
    char app_library[64];
    char app_dir[64];
    char app_file[64];
    char tools_lib_path[64];
    char tools_file[12];
    char tools_dir[64];
    char tools_lib_bare[64];
    char ext_lbr[3];
    char ext_int[3];
    char ext_gnt[3];
    unsigned char no_parmread;
    unsigned char no_initapp;
    unsigned char no_cfg;
    unsigned char query_ref_length;  // with query_name: query_ref
    char query_name[64];
    unsigned char fn_query;
    unsigned char fn_start;
    // Held as two bytes so that the order does not follow the little-endian machine: 300, or
    // 0x012C, is 0x01 and then 0x2C.
    unsigned char return_code[2];  // high byte first

    char label_app_name[19];
    char label_cfg_name[19];
    char label_tag_name[19];
    char label_tools_lib[19];
    char msg_cannot_find[12];
    char msg_no_initial_program[36];
    char msg_no_parmread[24];
    char msg_no_initapp[23];
    char msg_no_app_library[32];
    char msg_attempting[24];
    char msg_did_not_execute[27];
    char msg_reasons[49];
    char msg_tools_not_found[25];
    char msg_tools_without_programs[59];
    char msg_cfg_not_found[30];
    char msg_init_not_specified[30];
    char msg_tag_not_recognised[47];
    char msg_init_not_found[27];
    char msg_app_not_specified[43];
    char msg_app_not_found[39];
    char msg_blank_line[1];
    char msg_parameters[23];
    char param_cfg_name[24];
    char param_tag_name[24];
    char param_tools_lib[24];
    char param_init_program[24];
    char param_app_library[24];
    char name_initapp[7];
};

namespace detail {

// Copies without the closing NUL and leaves the rest of the field alone, so the padding has to be
// there beforehand. For "OAK" M is 4 and three bytes are written; the other 29 of tag_name keep
// their spaces.
template <size_t N, size_t M>
constexpr void put(char (&field)[N], const char (&text)[M]) {
    static_assert(M - 1 <= N, "setting longer than its field");
    for (size_t i = 0; i + 1 < M; ++i) field[i] = text[i];
}

// A console text fills its field exactly: its width is part of the output.
template <size_t N, size_t M>
constexpr void put_exact(char (&field)[N], const char (&text)[M]) {
    // "INITAPP" has M = 8 and needs a 7-byte field. In an 8-byte one the last byte would stay
    // zero, as make_record() does not pad these fields.
    static_assert(M - 1 == N, "text and field widths differ");
    put(field, text);
}

template <typename T>
constexpr void fill_spaces(T& field) {
    for (auto& byte : field) byte = ' ';
}

}  // namespace detail

// The record as a deliverable starts it, with its own tag and application name.
template <size_t TagN, size_t AppN>
constexpr LaunchRecord make_record(const char (&tag)[TagN], const char (&app)[AppN]) {
    using detail::put;
    using detail::put_exact;
    // Zeroing gives each byte a defined value for the compile-time build. A new text field that is
    // not padded below would hold zeros where the record's rule asks for spaces.
    LaunchRecord r{};
    // A single byte cannot go through fill_spaces(), which loops over an array, so the two status
    // bytes get their space directly.
    r.lookup_status = ' ';
    r.start_status = ' ';
    detail::fill_spaces(r.tag_name);
    detail::fill_spaces(r.app_name);
    detail::fill_spaces(r.cfg_name);
    detail::fill_spaces(r.tools_lib);
    detail::fill_spaces(r.arg_text);
    detail::fill_spaces(r.init_program);
    detail::fill_spaces(r.blank_dir);
    detail::fill_spaces(r.split_spare);
    detail::fill_spaces(r.app_library);
    detail::fill_spaces(r.app_dir);
    detail::fill_spaces(r.app_file);
    detail::fill_spaces(r.tools_lib_path);
    detail::fill_spaces(r.tools_file);
    detail::fill_spaces(r.tools_dir);
    detail::fill_spaces(r.tools_lib_bare);
    detail::fill_spaces(r.query_name);

    // Has to follow the padding, which would otherwise wipe the values. cfg_name ends up as 11
    // characters and 54 spaces.
    put(r.tag_name, tag);
    put(r.app_name, app);
    put(r.cfg_name, "ZIZERAZ.CFG");
    put(r.tools_lib, "RURERORO.LBR");
    put_exact(r.ident_stamp, "\r\nVrnINITAPP.RUN 2.8 Oc90nrV\r\n");
    // Flags start as binary 0, not as a space or the digit '0': Launcher::tracing() compares
    // trace_on with the number 1.
    r.initapp_failed = 0;
    r.lib_answer = 0;
    r.trace_on = 0;
    // Counts the whole field, trailing spaces included, and not the name in it; widening
    // init_program means changing this number too.
    r.init_program_length = 64;
    put_exact(r.ext_lbr, "LBR");
    put_exact(r.ext_int, "INT");
    put_exact(r.ext_gnt, "GNT");
    r.no_parmread = 0;
    r.no_initapp = 0;
    r.no_cfg = 0;
    r.query_ref_length = 64;
    r.fn_query = protocol::query_function;
    r.fn_start = protocol::start_function;
    r.return_code[0] = 0;
    r.return_code[1] = 0;

    put_exact(r.label_app_name, "Application name:- ");
    put_exact(r.label_cfg_name, "CFG filename    :- ");
    put_exact(r.label_tag_name, "Tag name        :- ");
    put_exact(r.label_tools_lib, "Tools Library   :- ");
    put_exact(r.msg_cannot_find, "Cannot find ");
    put_exact(r.msg_no_initial_program, "Initial program has not been defined");
    put_exact(r.msg_no_parmread, "Cannot find PARMREAD.GNT");
    put_exact(r.msg_no_initapp, "Cannot find INITAPP.GNT");
    put_exact(r.msg_no_app_library, "Cannot find application library ");
    put_exact(r.msg_attempting, "... attempting to start ");
    put_exact(r.msg_did_not_execute, "Application did not execute");
    put_exact(r.msg_reasons, "one or more of the following reasons may apply :-");
    put_exact(r.msg_tools_not_found, "  tools library not found");
    put_exact(r.msg_tools_without_programs,
              "  tools library did not contain PARMREAD.GNT or INITAPP.GNT");
    put_exact(r.msg_cfg_not_found, "  configuration file not found");
    put_exact(r.msg_init_not_specified, "  initial program not specfied");
    put_exact(r.msg_tag_not_recognised, "  tag name in configuration file not recognised");
    put_exact(r.msg_init_not_found, "  initial program not found");
    put_exact(r.msg_app_not_specified, "  application library/program not specified");
    put_exact(r.msg_app_not_found, "  application library/program not found");
    put_exact(r.msg_blank_line, " ");
    put_exact(r.msg_parameters, "Executable Parameters:-");
    put_exact(r.param_cfg_name, "  configuration file  = ");
    put_exact(r.param_tag_name, "  tag prefix          = ");
    put_exact(r.param_tools_lib, "  tools library       = ");
    put_exact(r.param_init_program, "  initial program     = ");
    put_exact(r.param_app_library, "  application library = ");
    put_exact(r.name_initapp, "INITAPP");
    return r;
}

// The layout is part of the contract with INITAPP and the run-time: no gaps,
// and the two length bytes directly before the names they prefix.
static_assert(alignof(LaunchRecord) == 1);
// Each offset is the sum of the widths before it: app_name follows the 32 bytes of tag_name, and
// its own 64 put cfg_name at 96. Resizing a field means new numbers for the checked fields behind
// it.
static_assert(offsetof(LaunchRecord, tag_name) == 0);
static_assert(offsetof(LaunchRecord, app_name) == 32);
static_assert(offsetof(LaunchRecord, cfg_name) == 96);
static_assert(offsetof(LaunchRecord, tools_lib) == 161);
static_assert(offsetof(LaunchRecord, ident_stamp) == 225);
static_assert(offsetof(LaunchRecord, lookup_status) == 255);
static_assert(offsetof(LaunchRecord, arg_text) == 259);
// Ties the argument field to the protocol's text width, so neither can change alone.
static_assert(sizeof(LaunchRecord::arg_text) == protocol::text_width);
static_assert(offsetof(LaunchRecord, init_program_length) == 387);
static_assert(offsetof(LaunchRecord, init_program) == 388);
static_assert(offsetof(LaunchRecord, start_status) == 452);
static_assert(offsetof(LaunchRecord, blank_dir) == 453);
static_assert(offsetof(LaunchRecord, app_library) == 519);
static_assert(offsetof(LaunchRecord, tools_file) == 775);
static_assert(offsetof(LaunchRecord, ext_lbr) == 915);
static_assert(offsetof(LaunchRecord, no_parmread) == 924);
static_assert(offsetof(LaunchRecord, query_ref_length) == 927);
static_assert(offsetof(LaunchRecord, query_name) == 928);
static_assert(offsetof(LaunchRecord, return_code) == 994);
static_assert(offsetof(LaunchRecord, label_app_name) == 996);
// The last 7 bytes, from 1743 on. Offsets between the first label and this field are not checked,
// so swapping two texts of equal width, such as the 19-byte labels for the CFG and tag names,
// would still build.
static_assert(offsetof(LaunchRecord, name_initapp) == sizeof(LaunchRecord) - 7);
static_assert(sizeof(LaunchRecord) == 1750);

}  // namespace launcher
