/*
 * Pins the memory layout and the starting contents of the launch record byte by byte. One test
 * compares field offsets and widths with fixed numbers; the others build the expected image from a
 * list of values over blanks and compare it with the records of the two launchers. The two
 * approaches complete each other: fields that start blank are pinned only by offset, and texts
 * without an offset entry only by their bytes. A change to a field's width therefore has to be
 * made in both tables.
 */
#include <gtest/gtest.h>
#include <stddef.h>

#include <string>
#include <vector>

#include "launcher/deliverables.h"

namespace {

using launcher::LaunchRecord;

struct Place {
    const char* name;
    size_t offset;
    size_t width;
    size_t expected_offset;
    size_t expected_width;
};

// Turns the field's name into text for the failure message and measures the real field beside the
// expected numbers.
#define PLACE(field, offset, width) \
    { #field, offsetof(LaunchRecord, field), sizeof(LaunchRecord::field), offset, width }

// Where each field of the record starts and how wide it is, as INITAPP and
// the run-time find them; the console texts' places are pinned by the
// record's bytes below.
TEST(LaunchRecord, EachFieldAtItsOffsetAndWidth) {
    // The gaps between entries are texts checked by their bytes instead: label_app_name ends at
    // 996 + 19 = 1015 and label_tools_lib starts at 1053, which leaves room for two more labels of
    // 19.
    const Place places[] = {
        PLACE(tag_name, 0, 32),
        PLACE(app_name, 32, 64),
        PLACE(cfg_name, 96, 65),
        PLACE(tools_lib, 161, 64),
        PLACE(ident_stamp, 225, 30),
        PLACE(lookup_status, 255, 1),
        PLACE(initapp_failed, 256, 1),
        PLACE(lib_answer, 257, 1),
        PLACE(trace_on, 258, 1),
        PLACE(arg_text, 259, 128),
        PLACE(init_program_length, 387, 1),
        PLACE(init_program, 388, 64),
        PLACE(start_status, 452, 1),
        PLACE(blank_dir, 453, 2),
        PLACE(split_spare, 455, 64),
        PLACE(app_library, 519, 64),
        PLACE(app_dir, 583, 64),
        PLACE(app_file, 647, 64),
        PLACE(tools_lib_path, 711, 64),
        PLACE(tools_file, 775, 12),
        PLACE(tools_dir, 787, 64),
        PLACE(tools_lib_bare, 851, 64),
        PLACE(ext_lbr, 915, 3),
        PLACE(ext_int, 918, 3),
        PLACE(ext_gnt, 921, 3),
        PLACE(no_parmread, 924, 1),
        PLACE(no_initapp, 925, 1),
        PLACE(no_cfg, 926, 1),
        PLACE(query_ref_length, 927, 1),
        PLACE(query_name, 928, 64),
        PLACE(fn_query, 992, 1),
        PLACE(fn_start, 993, 1),
        PLACE(return_code, 994, 2),
        PLACE(label_app_name, 996, 19),
        PLACE(label_tools_lib, 1053, 19),
        PLACE(msg_cannot_find, 1072, 12),
        PLACE(msg_reasons, 1250, 49),
        PLACE(msg_blank_line, 1599, 1),
        PLACE(msg_parameters, 1600, 23),
        PLACE(param_cfg_name, 1623, 24),
        PLACE(param_app_library, 1719, 24),
        PLACE(name_initapp, 1743, 7),
    };
    for (const Place& p : places) {
        EXPECT_EQ(p.offset, p.expected_offset) << p.name;
        EXPECT_EQ(p.width, p.expected_width) << p.name;
    }
    // The last field ends at 1743 + 7 = 1750, so this also shows that no padding follows it.
    EXPECT_EQ(sizeof(LaunchRecord), 1750u);
}

#undef PLACE

// The bytes of the record that are not blanks, where they start.
struct Value {
    // A std::string, since the bytes may include nulls.
    size_t offset;
    std::string bytes;
};

// Values with nulls need the s suffix, which keeps the literal's full length; as a plain literal,
// "\0\0\0" would make an empty string.
std::vector<Value> initial_values(const std::string& tag, const std::string& app) {
    using namespace std::string_literals;
    // The literals from 996 on join into one run up to the record's end, so each text's place
    // follows from the lengths before it. One character more or less in any of them shifts all
    // that come after.
    return {
        {0, tag},
        {32, app},
        {96, "ZIZERAZ.CFG"},
        {161, "RURERORO.LBR"},
        {225, "\r\nVrnINITAPP.RUN 2.8 Oc90nrV\r\n"},
        {256, "\0\0\0"s},  // INITAPP not failed, library answer, trace off
        {387, "\x40"},     // the initial program's length: 64
        {915, "LBRINTGNT"},
        {924, "\0\0\0\x40"s},    // the three flags, the query name's length
        {992, "\x2a\x01\0\0"s},  // query and start functions, return code 0
        {996,
         "Application name:- "
         "CFG filename    :- "
         "Tag name        :- "
         "Tools Library   :- "
         "Cannot find "
         "Initial program has not been defined"
         "Cannot find PARMREAD.GNT"
         "Cannot find INITAPP.GNT"
         "Cannot find application library "
         "... attempting to start "
         "Application did not execute"
         "one or more of the following reasons may apply :-"
         "  tools library not found"
         "  tools library did not contain PARMREAD.GNT or INITAPP.GNT"
         "  configuration file not found"
         "  initial program not specfied"
         "  tag name in configuration file not recognised"
         "  initial program not found"
         "  application library/program not specified"
         "  application library/program not found"
         " "
         "Executable Parameters:-"
         "  configuration file  = "
         "  tag prefix          = "
         "  tools library       = "
         "  initial program     = "
         "  application library = "
         "INITAPP"},
    };
}

// Each value at its place, and a space in every byte that has none.
void expect_initial_bytes(const LaunchRecord& record, const std::string& tag,
                          const std::string& app) {
    const std::string raw(reinterpret_cast<const char*>(&record), sizeof record);
    std::string expected(sizeof record, ' ');
    for (const Value& v : initial_values(tag, app)) {
        // Without this check replace would lengthen the expected image when a value runs past the
        // end. ASSERT_LE returns from this function, which must therefore stay void.
        ASSERT_LE(v.offset + v.bytes.size(), expected.size()) << v.offset;
        expected.replace(v.offset, v.bytes.size(), v.bytes);
    }
    // Finds where the two part, since a mismatch in 1750 bytes of blanks and nulls is hard to spot
    // in the printed strings. The sizes are equal, so one bound serves both.
    size_t first = 0;
    while (first < raw.size() && raw[first] == expected[first]) ++first;
    EXPECT_EQ(raw, expected) << "first difference at byte " << first;
}

// The tag goes to offset 0 and the application name to 32; the rest of each field must be blanks.
TEST(LaunchRecord, LauncherAStartsWithTheBytesItsDefinitionGives) {
    expect_initial_bytes(launcher::launcher_a_record(), "OAK", "ZIZERAZ");
}

// The comparison covers the whole record, so a difference from launcher A in any other field fails
// here.
TEST(LaunchRecord, LauncherBDiffersOnlyInTagAndApplication) {
    expect_initial_bytes(launcher::launcher_b_record(), "LARKSPUR", "LARKSPUR");
}

}  // namespace
