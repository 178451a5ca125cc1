/*
 * Checks splitting a blank-padded file name into directory and file, and joining directory, file
 * and extension back into one name. The helpers split() and join() turn strings into fixed-width
 * fields and prefill the outputs with '#', so a byte left unwritten fails the comparison. Tables
 * cover the naming rules, and single tests cover the width limits, where a result that does not
 * fit must come back blank.
 */
#include "runtime/file_name.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fields.h"

namespace {

using testing_support::pad;

struct SplitCase {
    const char* name;
    const char* dir;
    const char* file;
};

// GoogleTest picks this up by argument type and shows the name instead of the struct's raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class Split : public ::testing::TestWithParam<SplitCase> {};

// The split of `name` into a 64-wide directory and a `file_width`-wide file name.
std::pair<std::string, std::string> split(const std::string& name, size_t file_width) {
    // Pads to the 64 bytes the call is told about; a longer name would be cut here, before the
    // split sees it.
    std::string input = name;
    input.resize(64, ' ');
    // `spare` starts blank rather than '#', so the check below catches any write other than a
    // blank.
    std::string dir(64, '#'), file(file_width, '#'), spare(64, ' ');
    runtime::split_file_name(runtime::Text{input.data(), 64}, runtime::Field{dir.data(), 64},
                             runtime::Field{file.data(), file_width},
                             runtime::Field{spare.data(), 64});
    EXPECT_EQ(spare, std::string(64, ' ')) << "the spare item is never written";
    return {dir, file};
}

TEST_P(Split, GivesDirectoryAndFileFromTheStartOfTheirFields) {
    const SplitCase& c = GetParam();
    const auto [dir, file] = split(c.name, 64);
    EXPECT_EQ(dir, pad(c.dir, 64));
    EXPECT_EQ(file, pad(c.file, 64));
}

// The cut falls after the last backslash, slash or colon, and that character stays with the
// directory: "C:ZIZERAZ" gives "C:" and "ZIZERAZ". A blank inside a name does not end it.
INSTANTIATE_TEST_SUITE_P(Names, Split,
                         ::testing::Values(SplitCase{"RURERORO.LBR", "", "RURERORO.LBR"},
                                           SplitCase{"ZIZERAZ", "", "ZIZERAZ"},
                                           SplitCase{"APPS\\ZIZERAZ", "APPS\\", "ZIZERAZ"},
                                           SplitCase{"C:\\APPS\\TOOLS\\RURERORO.LBR",
                                                     "C:\\APPS\\TOOLS\\", "RURERORO.LBR"},
                                           SplitCase{"C:ZIZERAZ", "C:", "ZIZERAZ"},
                                           SplitCase{"apps/zizeraz.lbr", "apps/", "zizeraz.lbr"},
                                           SplitCase{"APPS\\", "APPS\\", ""}, SplitCase{"", "", ""},
                                           SplitCase{"MY APP", "", "MY APP"}));

TEST(Split, FileNameWiderThanItsFieldLeavesItBlank) {
    // A cut name would be another file's name.
    EXPECT_EQ(split("RURERORO.LBR", 12).second, "RURERORO.LBR");
    // RURERORO1.LBR has 13 characters for a 12-wide field, so the file comes back blank while the
    // directory is still filled in.
    EXPECT_EQ(split("TOOLS\\RURERORO1.LBR", 12),
              std::make_pair(pad("TOOLS\\", 64), std::string(12, ' ')));
}

struct JoinCase {
    const char* dir;
    const char* file;
    const char* ext;
    const char* result;
};

void PrintTo(const JoinCase& c, std::ostream* os) {
    *os << '"' << c.dir << "\" + \"" << c.file << "\" + \"" << c.ext << '"';
}

class Join : public ::testing::TestWithParam<JoinCase> {};

// The input widths are the string sizes, so callers choose the field widths by padding what they
// pass.
std::string join(const std::string& dir, const std::string& file, const std::string& ext,
                 size_t width) {
    std::string result(width, '#');
    runtime::join_file_name(
        runtime::Field{result.data(), width}, runtime::Text{dir.data(), dir.size()},
        runtime::Text{file.data(), file.size()}, runtime::Text{ext.data(), ext.size()});
    return result;
}

TEST_P(Join, BuildsBlankPaddedName) {
    const JoinCase& c = GetParam();
    EXPECT_EQ(join(pad(c.dir, 64), pad(c.file, 12), c.ext, 64), pad(c.result, 64));
}

// The extension replaces what follows the last dot, so "A.B.C" becomes "A.B.LBR", but a leading
// dot does not count and ".CFG" becomes ".CFG.LBR". A separator is added only where the directory
// lacks one, and it is a slash if the directory already uses slashes. A blank extension adds
// nothing, and a blank file gives a blank result.
INSTANTIATE_TEST_SUITE_P(Names, Join,
                         ::testing::Values(JoinCase{"", "RURERORO.LBR", "LBR", "RURERORO.LBR"},
                                           JoinCase{"", "ZIZERAZ", "GNT", "ZIZERAZ.GNT"},
                                           JoinCase{"", "ZIZERAZ.GNT", "INT", "ZIZERAZ.INT"},
                                           JoinCase{"APPS\\", "ZIZERAZ", "LBR",
                                                    "APPS\\ZIZERAZ.LBR"},
                                           JoinCase{"APPS", "ZIZERAZ", "LBR", "APPS\\ZIZERAZ.LBR"},
                                           JoinCase{"apps/tools", "x", "LBR", "apps/tools/x.LBR"},
                                           JoinCase{"C:", "ZIZERAZ", "LBR", "C:ZIZERAZ.LBR"},
                                           JoinCase{"", "A.B.C", "LBR", "A.B.LBR"},
                                           JoinCase{"", ".CFG", "LBR", ".CFG.LBR"},
                                           JoinCase{"", "ZIZERAZ", "   ", "ZIZERAZ"},
                                           JoinCase{"APPS\\", "", "LBR", ""}));

TEST(Join, SplitThenJoinGivesTheNameBack) {
    const auto [dir, file] = split("RURERORO.LBR", 12);
    EXPECT_EQ(join(dir, file, "LBR", 64), pad("RURERORO.LBR", 64));
    // Two blanks count as no directory, so no separator is put in front of the name.
    EXPECT_EQ(join("  ", file, "LBR", 64), pad("RURERORO.LBR", 64));
}

TEST(Join, ResultWiderThanItsFieldLeavesItBlank) {
    const std::string dir = pad("DIR\\", 64);
    // 4 + 7 + 4 = 15 characters fit exactly; one byte less blanks the whole result instead of
    // cutting it.
    EXPECT_EQ(join(dir, pad("ZIZERAZ", 64), "LBR", 15), "DIR\\ZIZERAZ.LBR");
    EXPECT_EQ(join(dir, pad("ZIZERAZ", 64), "LBR", 14), std::string(14, ' '));
    EXPECT_EQ(join(std::string(64, 'D'), pad("X", 64), "LBR", 64), std::string(64, ' '));
}

TEST(Join, OverwritesEveryEarlierByteOfTheResult) {
    // init_program is joined into twice without being blanked in between.
    EXPECT_EQ(join("  ", pad("A", 64), "GNT", 20), pad("A.GNT", 20));
}

}  // namespace
