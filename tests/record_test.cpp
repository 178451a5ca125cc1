/*
 * Compares the raw bytes of both launchers' records with a table of fields laid end to end from
 * offset 0. Order, width and initial value are thus checked together, and the widths must add up
 * to the size of the record. The check relies on a record without padding between its fields. Each
 * test supplies only the tag and application name; the other rows are shared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/deliverables.h"

namespace {

using launcher::LaunchRecord;

struct FieldValue {
    const char* name;
    size_t width;
    std::string value;  // padded with spaces to the width
};

// Appending byte by byte keeps a zero byte as content. A literal "\0" turned into a string would
// be empty, and the padding would then make it a space.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// Every field in its order, at its width, with its initial value; the two
// deliverables differ only in the first two.
std::vector<FieldValue> initial_fields(const std::string& tag, const std::string& app) {
    // The position of a row sets the offset it is checked at, so a field added to the record needs
    // its row at the same place. The names serve only the failure messages; repeated ones such as
    // "label" are told apart by the offset printed with them.
    return {
        {"tag_name", 32, tag},
        {"app_name", 64, app},
        {"cfg_name", 65, "ZIZERAZ.CFG"},
        {"tools_lib", 64, "RURERORO.LBR"},
        {"ident_stamp", 30, "\r\nVrnINITAPP.RUN 2.8 Oc90nrV\r\n"},
        {"lookup_status", 1, " "},
        {"initapp_failed", 1, bytes({0})},
        {"lib_answer", 1, bytes({0})},
        {"trace_on", 1, bytes({0})},
        {"arg_text", 128, ""},
        {"init_program_ref", 65, bytes({64})},
        {"start_status", 1, " "},
        {"blank_dir", 2, ""},
        {"split_spare", 64, ""},
        {"app_library", 64, ""},
        {"app_dir", 64, ""},
        {"app_file", 64, ""},
        {"tools_lib_path", 64, ""},
        {"tools_file", 12, ""},
        {"tools_dir", 64, ""},
        {"tools_lib_bare", 64, ""},
        {"ext_lbr", 3, "LBR"},
        {"ext_int", 3, "INT"},
        {"ext_gnt", 3, "GNT"},
        {"no_parmread", 1, bytes({0})},
        {"no_initapp", 1, bytes({0})},
        {"no_cfg", 1, bytes({0})},
        {"query_ref", 65, bytes({64})},
        {"fn_query", 1, bytes({42})},
        {"fn_start", 1, bytes({1})},
        {"return_code", 2, bytes({0, 0})},
        {"label", 19, "Application name:- "},
        {"label", 19, "CFG filename    :- "},
        {"label", 19, "Tag name        :- "},
        {"label", 19, "Tools Library   :- "},
        {"message", 12, "Cannot find "},
        {"message", 36, "Initial program has not been defined"},
        {"message", 24, "Cannot find PARMREAD.GNT"},
        {"message", 23, "Cannot find INITAPP.GNT"},
        {"message", 32, "Cannot find application library "},
        {"message", 24, "... attempting to start "},
        {"message", 27, "Application did not execute"},
        {"message", 49, "one or more of the following reasons may apply :-"},
        {"message", 25, "  tools library not found"},
        {"message", 59, "  tools library did not contain PARMREAD.GNT or INITAPP.GNT"},
        {"message", 30, "  configuration file not found"},
        {"message", 30, "  initial program not specfied"},
        {"message", 47, "  tag name in configuration file not recognised"},
        {"message", 27, "  initial program not found"},
        {"message", 43, "  application library/program not specified"},
        {"message", 39, "  application library/program not found"},
        {"message", 1, " "},
        {"message", 23, "Executable Parameters:-"},
        {"label", 24, "  configuration file  = "},
        {"label", 24, "  tag prefix          = "},
        {"label", 24, "  tools library       = "},
        {"label", 24, "  initial program     = "},
        {"label", 24, "  application library = "},
        {"name", 7, "INITAPP"},
    };
}

void expect_initial_bytes(const LaunchRecord& record, const std::string& tag,
                          const std::string& app) {
    // Any object may be read through a char pointer, so this view breaks no aliasing rule.
    const auto* raw = reinterpret_cast<const char*>(&record);
    size_t offset = 0;
    for (const FieldValue& f : initial_fields(tag, app)) {
        // The resize below would silently cut a value that is too long, so a mistake in the table
        // stops here. "ZIZERAZ.CFG" has 11 bytes and gets 54 spaces in its 65.
        ASSERT_LE(f.value.size(), f.width) << f.name;
        std::string expected = f.value;
        expected.resize(f.width, ' ');
        // Stops before a read past the end of the record, when the table is longer than it.
        ASSERT_LE(offset + f.width, sizeof record) << f.name;
        // The explicit width keeps zero bytes in the compared text. A mismatch does not end the
        // loop, so one run reports each field that differs.
        EXPECT_EQ(std::string(raw + offset, f.width), expected)
            << f.name << " at offset " << offset;
        // The first fields start at 0, 32, 96 and 161.
        offset += f.width;
    }
    // Catches a record longer than the table; a shorter one has already failed inside the loop.
    EXPECT_EQ(offset, sizeof record) << "fields without a place in the table";
}

TEST(LaunchRecord, LauncherAStartsWithEveryFieldAtItsWidthAndValue) {
    expect_initial_bytes(launcher::launcher_a_record(), "OAK", "ZIZERAZ");
}

// One name of 8 bytes fills both fields, followed by 24 spaces in the tag and 56 in the
// application name.
TEST(LaunchRecord, LauncherBDiffersOnlyInTagAndApplication) {
    expect_initial_bytes(launcher::launcher_b_record(), "LARKSPUR", "LARKSPUR");
}

}  // namespace
