/*
 * Checks the lookup of a tag's program and libraries in a configuration text made of [tag]
 * sections and key=value lines. One table of texts drives both find_initial_program, which gets
 * the whole text at once, and ConfigScan, which is fed pieces until it says it has decided and is
 * then asked for the answer with finish. Further tests cover columns, offsets, very long lines and
 * reads at the end of the buffer. The last group has a scan report library lines through a
 * callback, read once from the start of the text and once from the section that another scan
 * found.
 */
#include "tools/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace tools {
namespace {

using namespace std::string_literals;

// One text and the answer expected for it. The whole-text test and the piecewise test both run on
// it, so a case added to the table has to hold for both.
struct Case {
    const char* name;
    std::string text;
    std::string tag;
    ConfigOutcome outcome;
    // Counted from 1. For no_program_key it is the line of the tag's header, and for tag_not_found
    // it is 0, as there is no line to point to.
    uint32_t line;
    // For unknown_key this holds the odd key instead, as "progam" in the table; for outcomes that
    // give no name it is empty.
    std::string program;
};

// GoogleTest finds this overload through the namespace of Case and prints the case's name in
// messages instead of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// As long as the longest value accepted: these 64 bytes are found whole, and one "X" more gives
// value_too_long, not a shortened name. It stands before the table because objects in one source
// file are initialised in order and the table's texts are built from it.
const std::string long_name(64, 'L');

const Case cases[] = {
    {"plain", "[OAK]\nprogram=OAKMAIN\n", "OAK", ConfigOutcome::program_found, 2, "OAKMAIN"},
    {"crlf_lines", "[OAK]\r\nprogram=OAKMAIN\r\n", "OAK", ConfigOutcome::program_found, 2,
     "OAKMAIN"},
    {"last_line_without_end", "[OAK]\nprogram=OAKMAIN", "OAK", ConfigOutcome::program_found, 2,
     "OAKMAIN"},
    {"last_line_ends_in_cr", "[OAK]\r\nprogram=OAKMAIN\r", "OAK", ConfigOutcome::program_found, 2,
     "OAKMAIN"},
    {"tag_and_key_any_case", "[oak]\nPROGRAM=OakMain\n", "OAK", ConfigOutcome::program_found, 2,
     "OakMain"},
    {"blanks_around_everything", "  [ OAK\t]  \n\t program \t=  OAKMAIN \t\n", "OAK",
     ConfigOutcome::program_found, 2, "OAKMAIN"},
    {"tag_item_padded_with_blanks", "[OAK]\nprogram=X\n", "OAK" + std::string(29, ' '),
     ConfigOutcome::program_found, 2, "X"},
    {"program_with_extension_and_dir", "[OAK]\nprogram=APPS\\MAIN.GNT\n", "OAK",
     ConfigOutcome::program_found, 2, "APPS\\MAIN.GNT"},
    {"other_sections_skipped", "[LARKSPUR]\nprogram=LARK\n[OAK]\nprogram=OAKMAIN\n", "OAK",
     ConfigOutcome::program_found, 4, "OAKMAIN"},
    {"other_keys_skipped", "[OAK]\ntitle=Oak\nprograms=NO\nprogram=OAKMAIN\n", "OAK",
     ConfigOutcome::program_found, 4, "OAKMAIN"},
    {"comments_skipped", "; [OAK]\n[OAK]\n# program=NO\n  ;program=NO\nprogram=YES\n", "OAK",
     ConfigOutcome::program_found, 5, "YES"},
    {"value_may_hold_equals", "[OAK]\nprogram=A=B\n", "OAK", ConfigOutcome::program_found, 2,
     "A=B"},
    {"value_fills_field", "[OAK]\nprogram=" + long_name + "\n", "OAK", ConfigOutcome::program_found,
     2, long_name},
    {"byte_order_mark_skipped", "\xEF\xBB\xBF[OAK]\nprogram=OAKMAIN\n", "OAK",
     ConfigOutcome::program_found, 2, "OAKMAIN"},
    {"dos_end_of_file_ends_text", "[OAK]\nprogram=OAKMAIN\n\x1A[OAK]\n", "OAK",
     ConfigOutcome::program_found, 2, "OAKMAIN"},
    {"first_key_wins", "[OAK]\nprogram=FIRST\nprogram=SECOND\n", "OAK",
     ConfigOutcome::program_found, 2, "FIRST"},
    {"first_key_in_duplicate_sections_wins", "[OAK]\n[OAK]\nprogram=FIRST\n[OAK]\nprogram=NO\n",
     "OAK", ConfigOutcome::program_found, 3, "FIRST"},
    {"key_in_later_duplicate_section", "[OAK]\ntitle=x\n[LARKSPUR]\n[OAK]\nprogram=LATE\n", "OAK",
     ConfigOutcome::program_found, 5, "LATE"},
    {"control_line_inside_section_keeps_it", "[OAK]\n\x01junk\nprogram=OAKMAIN\n", "OAK",
     ConfigOutcome::program_found, 3, "OAKMAIN"},
    {"very_long_line_skipped", "[OAK]\nnote=" + std::string(100000, 'x') + "\nprogram=P\n", "OAK",
     ConfigOutcome::program_found, 3, "P"},

    {"empty_text", "", "OAK", ConfigOutcome::tag_not_found, 0, ""},
    {"tag_missing", "[LARKSPUR]\nprogram=LARK\n", "OAK", ConfigOutcome::tag_not_found, 0, ""},
    {"tag_is_a_prefix", "[OAKS]\nprogram=X\n[OA]\nprogram=Y\n", "OAK", ConfigOutcome::tag_not_found,
     0, ""},
    {"blank_tag_matches_nothing", "[]\nprogram=X\n[ ]\nprogram=Y\n", "   ",
     ConfigOutcome::tag_not_found, 0, ""},
    {"key_before_any_section", "program=X\n[OAK]\n", "OAK", ConfigOutcome::no_program_key, 2, ""},
    {"section_without_key", "[OAK]\n[LARKSPUR]\nprogram=LARK\n", "OAK",
     ConfigOutcome::no_program_key, 1, ""},
    {"line_without_equals", "[OAK]\nprogram OAKMAIN\n", "OAK", ConfigOutcome::not_key_value, 2, ""},
    {"key_written_with_colon", "[OAK]\n; main\nprogram: OAKMAIN\n", "OAK",
     ConfigOutcome::not_key_value, 3, ""},
    {"value_without_key", "[OAK]\n=OAKMAIN\n", "OAK", ConfigOutcome::not_key_value, 2, ""},
    {"first_odd_line_of_the_section_told", "[OAK]\nprogam=X\nprogram X\n[ELM]\nprogam=Y\n", "OAK",
     ConfigOutcome::unknown_key, 2, "progam"},
    {"odd_lines_of_other_sections_not_told", "[ELM]\nprogam=Y\n[OAK]\nlibrary=A.LBR\n", "OAK",
     ConfigOutcome::no_program_key, 3, ""},
    {"header_without_closing_bracket", "[ELM]\nprogram=Y\n[OAK\nprogram=X\n[PINE\n", "OAK",
     ConfigOutcome::header_unclosed, 3, ""},
    {"header_with_blank_tag", "[ \t]\nprogram=X\n", "OAK", ConfigOutcome::header_blank, 1, ""},
    {"broken_header_not_told_once_the_tag_is_found", "[OAK\n[OAK]\nprogram=X\n", "OAK",
     ConfigOutcome::program_found, 3, "X"},
    {"broken_header_closes_section", "[OAK]\n[LARKSPUR\nprogram=X\n", "OAK",
     ConfigOutcome::no_program_key, 1, ""},
    {"header_with_comment_is_broken", "[OAK] ; main\nprogram=X\n", "OAK",
     ConfigOutcome::header_unclosed, 1, ""},
    {"header_with_control_byte_ignored", "[OA\0K]\nprogram=X\n"s, "OAK",
     ConfigOutcome::tag_not_found, 0, ""},
    {"key_line_with_nul_ignored", "[OAK]\nprogram=OAK\0MAIN\n"s, "OAK",
     ConfigOutcome::no_program_key, 1, ""},
    {"lone_cr_is_no_line_end", "[OAK]\rprogram=X\n", "OAK", ConfigOutcome::tag_not_found, 0, ""},
    // Lines outside the tag's section are stepped over to their end, which
    // is found wherever it is, and whatever they hold.
    {"lone_cr_in_an_other_sections_line", "[A]\nx=\ry\n[OAK]\nprogram=P\n", "OAK",
     ConfigOutcome::program_found, 4, "P"},
    {"crlf_after_a_comment", "; c\r\n[A]\r\nprogram=Q\r\n[OAK]\r\nprogram=P\r\n", "OAK",
     ConfigOutcome::program_found, 5, "P"},
    {"dos_end_of_file_in_an_other_sections_line", "[A]\nx=1\x1A\n[OAK]\nprogram=P\n", "OAK",
     ConfigOutcome::tag_not_found, 0, ""},
    {"dos_end_of_file_in_a_comment", "[OAK]\n; x\x1A\nprogram=P\n", "OAK",
     ConfigOutcome::no_program_key, 1, ""},
    {"control_byte_in_an_other_sections_line", "[A]\nx=\x01\n[OAK]\nprogram=P\n", "OAK",
     ConfigOutcome::program_found, 4, "P"},
    {"keys_before_any_section_stepped_over", "program=X\nlibrary=Y.LBR\n[OAK]\nprogram=P\n", "OAK",
     ConfigOutcome::program_found, 4, "P"},

    {"empty_value", "[OAK]\nprogram=\nprogram=LATER\n", "OAK", ConfigOutcome::empty_value, 2, ""},
    {"blank_value", "[OAK]\nprogram=   \t\n", "OAK", ConfigOutcome::empty_value, 2, ""},
    {"value_too_long_not_cut", "[OAK]\nprogram=" + long_name + "X\nprogram=SHORT\n", "OAK",
     ConfigOutcome::value_too_long, 2, ""},
    {"blank_inside_value", "[OAK]\nprogram=OAK MAIN\n", "OAK", ConfigOutcome::blank_in_value, 2,
     ""},
    {"inline_comment_in_value", "[OAK]\nprogram=OAKMAIN ; main\n", "OAK",
     ConfigOutcome::blank_in_value, 2, ""},
    {"eight_bit_byte_in_value", "[OAK]\nprogram=\xC3\x84PFEL\n", "OAK",
     ConfigOutcome::bad_byte_in_value, 2, ""},
};

// Carries only the parameter. The instantiated tests run under the name Table/FindInitialProgram,
// apart from the plain tests below that use FindInitialProgram as their suite name.
class FindInitialProgram : public testing::TestWithParam<Case> {};

TEST_P(FindInitialProgram, GivesOutcomeLineAndName) {
    const Case& c = GetParam();
    const ConfigLookup lookup =
        find_initial_program(c.text.data(), c.text.size(), c.tag.data(), c.tag.size());
    EXPECT_EQ(lookup.outcome, c.outcome) << describe(lookup.outcome);
    EXPECT_EQ(lookup.line, c.line);
    if (c.outcome == ConfigOutcome::program_found || c.outcome == ConfigOutcome::unknown_key) {
        // Stops the test here if there is no name, since the lines below would otherwise read
        // through a null pointer.
        ASSERT_NE(lookup.name, nullptr);
        EXPECT_EQ(std::string_view(lookup.name, lookup.name_size), c.program);
        // The name must be a stretch of the caller's text, not a copy. It therefore has no
        // terminator of its own, is used with its size, and lasts only as long as the text does.
        EXPECT_GE(lookup.name, c.text.data());
        EXPECT_LE(lookup.name + lookup.name_size, c.text.data() + c.text.size());
    } else {
        // The other outcomes must give no name at all, so that a caller can't take a rejected
        // value for a program.
        EXPECT_EQ(lookup.name, nullptr);
        EXPECT_EQ(lookup.name_size, 0u);
    }
}

// GoogleTest builds test names from the case names, so these must be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, FindInitialProgram, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// A file comes a piece at a time: the answer is the same for any cut, and
// the scan says it is decided at the end of the line that decides.
TEST(ConfigScan, GivesTheSameAnswerWhateverPiecesTheTextComesIn) {
    for (const Case& c : cases) {
        // Pieces of one byte split all that can be split: a CR from its LF, the byte order mark, a
        // key, a name. 4096 takes the short texts whole but still cuts the line of 100000 bytes.
        for (size_t piece : {size_t{1}, size_t{2}, size_t{5}, size_t{4096}}) {
            ConfigScan scan(c.tag.data(), c.tag.size());
            for (size_t at = 0; at < c.text.size(); at += piece) {
                // The last piece may be shorter than the others, hence the min. An empty text
                // never enters the loop, so finish must give tag_not_found without a single feed.
                if (scan.feed(c.text.data() + at, std::min(piece, c.text.size() - at))) break;
            }
            // Needed even when feed never returned true: a last line without a line end, such as
            // "program=OAKMAIN" at the end of the text, is judged only here.
            const ConfigLookup lookup = scan.finish();
            EXPECT_EQ(lookup.outcome, c.outcome) << c.name << " in pieces of " << piece;
            EXPECT_EQ(lookup.line, c.line) << c.name << " in pieces of " << piece;
            // A null name becomes an empty string of size 0, since std::string must not be built
            // from a null pointer. Where the name lies isn't tested, as its bytes may have come in
            // several pieces.
            EXPECT_EQ(std::string(lookup.name == nullptr ? "" : lookup.name, lookup.name_size),
                      c.program)
                << c.name << " in pieces of " << piece;
        }
    }
}

// The column named is that of the byte in its own line, blanks before the
// key and a byte order mark counted, so that an editor's column finds it.
TEST(FindInitialProgram, NamesTheColumnOfTheByteThatSpoilsTheName) {
    // Columns count bytes from 1. "program=" fills 1 to 8 and OAKMAIN 9 to 15, so the blank after
    // it is at 16; in "  program =  OAK MAIN" the name starts at 14 and the blank is at 17.
    // Outcomes without a single byte to blame give column 0. This table hides the larger one of
    // the same name.
    const struct {
        const char* text;
        ConfigOutcome outcome;
        uint32_t column;
    } cases[] = {
        {"[OAK]\nprogram=OAKMAIN ; the main program\n", ConfigOutcome::blank_in_value, 16},
        {"[OAK]\r\nprogram=OAK\tMAIN\r\n", ConfigOutcome::blank_in_value, 12},
        {"; x\n[OAK]\n  program =  OAK MAIN\n", ConfigOutcome::blank_in_value, 17},
        {"\xEF\xBB\xBF[OAK]\nprogram=OAKM\xC3\x84IN\n", ConfigOutcome::bad_byte_in_value, 13},
        {"[OAK]\nprogram=OAKMAIN\n", ConfigOutcome::program_found, 0},
        {"[OAK]\nprogram=\n", ConfigOutcome::empty_value, 0},
    };
    for (const auto& c : cases) {
        // The column has to be carried from one piece to the next: with pieces of one byte, a
        // count that began again with each feed would always give the same column.
        for (size_t piece : {size_t{1}, size_t{4096}}) {
            const std::string text = c.text;
            ConfigScan scan("OAK", 3);
            for (size_t at = 0; at < text.size(); at += piece)
                if (scan.feed(text.data() + at, std::min(piece, text.size() - at))) break;
            const ConfigLookup lookup = scan.finish();
            EXPECT_EQ(lookup.outcome, c.outcome) << c.text;
            EXPECT_EQ(lookup.column, c.column) << c.text << " in pieces of " << piece;
        }
    }
}

TEST(ConfigScan, StopsAtTheLineThatDecides) {
    ConfigScan scan("OAK", 3);
    // The 17 bytes end in the middle of a line. "OAK" could be the whole name or the start of a
    // longer one, so nothing is decided until the line end arrives with the next piece.
    EXPECT_FALSE(scan.feed("[OAK]\nprogram=OAK", 17));
    EXPECT_TRUE(scan.feed("MAIN\n", 5));
    // Once decided, the scan keeps answering true and ignores what it is given, so a caller that
    // feeds one piece too many doesn't change the result.
    EXPECT_TRUE(scan.feed("never read", 10));
    const ConfigLookup lookup = scan.finish();
    EXPECT_EQ(lookup.outcome, ConfigOutcome::program_found);
    EXPECT_EQ(std::string(lookup.name, lookup.name_size), "OAKMAIN");
    // Counted from the start of the whole text, not of a piece: 6 bytes of "[OAK]\n" and 8 of
    // "program=" put the name at 14, although its bytes came in two feeds.
    EXPECT_EQ(scan.name_offset(), 14u);
}

// What a line holds beyond the fields is not kept, so blanks or bytes of any
// number change nothing.
TEST(ConfigScan, KeepsLittleOfAVeryLongLine) {
    // A mebibyte of blanks in each gap where blanks are allowed, far more than a tag or a name may
    // hold. Blanks must therefore be dropped as they pass, without counting toward the length of a
    // field.
    const std::string blanks(1 << 20, ' ');
    const std::string text = "[" + blanks + "OAK" + blanks + "]\nprogram" + blanks + "=" + blanks +
                             "OAKMAIN" + blanks + "\n";
    const ConfigLookup lookup = find_initial_program(text.data(), text.size(), "OAK", 3);
    EXPECT_EQ(lookup.outcome, ConfigOutcome::program_found);
    EXPECT_EQ(std::string_view(lookup.name, lookup.name_size), "OAKMAIN");
    // Here the blanks lie inside the tag. The scan can't know that when it meets them, and has to
    // remember that blanks were seen, so that the "X" after them makes this a different tag and
    // not "OAK" with padding.
    const std::string inner = "[OAK" + blanks + "X]\nprogram=P\n";
    EXPECT_EQ(find_initial_program(inner.data(), inner.size(), "OAK", 3).outcome,
              ConfigOutcome::tag_not_found);
}

TEST(FindInitialProgram, ReadsNoByteOutsideTheText) {
    // The text ends inside a key line, with no terminator after it.
    const std::string full = "[OAK]\nprogram=OAKMAIN";
    // Tries each prefix, the empty one included, so the text ends once at each possible place:
    // inside the header, the key and the name.
    for (size_t size = 0; size <= full.size(); ++size) {
        const std::string cut = full.substr(0, size);
        auto* copy = new char[size];  // exact size, so ASan sees any overread
        cut.copy(copy, size);
        const ConfigLookup lookup = find_initial_program(copy, size, "OAK", 3);
        // The name is 7 of the 21 bytes, so from size 15 on at least its "O" is there and a
        // program is found; at 14 the value is still empty. The checks are EXPECT and not ASSERT,
        // as a return from here would skip the delete[].
        if (size > full.size() - 7) {
            EXPECT_EQ(lookup.outcome, ConfigOutcome::program_found) << size;
        }
        delete[] copy;
    }
}

}  // namespace
}  // namespace tools

namespace tools {
namespace {

struct LibraryCase {
    const char* name;
    std::string text;
    // Each library line as the scan told it: "NAME@LINE" or "outcome@LINE".
    std::string told;
};

// With `resumed`, read as PARMREAD reads them: from where its scan for the
// program met the tag's first section.
std::string libraries_of(const std::string& text, const std::string& tag, bool resumed = false) {
    std::string told;
    ConfigScan scan(tag.data(), tag.size());
    // Set before the first feed, since lines are told while the text is being read. `told` is
    // declared before the scan and so outlives it, which the pointer handed over as context relies
    // on.
    scan.report_libraries(
        [](void* context, LibraryOutcome outcome, const char* name, size_t size, uint32_t line) {
            auto& into = *static_cast<std::string*>(context);
            if (!into.empty()) into += ' ';
            // Only library_found is shown by its name; the other outcomes are shown by their
            // description, so the expected strings also pin those wordings.
            into += outcome == LibraryOutcome::library_found ? std::string(name, size)
                                                             : std::string(describe(outcome));
            into += "@" + std::to_string(line);
        },
        &told);
    size_t from = 0;
    if (resumed) {
        ConfigScan program(tag.data(), tag.size());
        program.feed(text.data(), text.size());
        program.finish();
        // If there is no section to start from, nothing can be told and the empty string is the
        // answer. Otherwise this comes before the feed, because the scan takes over its position
        // from the other one: lines are still counted from the top of the text, as in "A.LBR@4",
        // though the feed begins at the section.
        if (!scan.start_at_section_of(program)) return told;
        from = scan.section_offset();
    }
    scan.feed(text.data() + from, text.size() - from);
    scan.finish();
    return told;
}

// Unlike the program, libraries come only from the tag's first section, and a line with an
// unusable value is told and doesn't end the reading. The name that is too long has 61 letters and
// ".LBR", 65 bytes against the 64 of a program name's field.
TEST(ConfigLibraries, TheTagsSectionNamesThemInOrder) {
    const LibraryCase cases[] = {
        {"none", "[OAK]\nprogram=MAIN\n", ""},
        {"before_and_after_the_program", "[OAK]\nlibrary=A.LBR\nprogram=MAIN\nLIBRARY = b.lbr \n",
         "A.LBR@2 b.lbr@4"},
        {"other_sections_not_read",
         "[ELM]\nlibrary=E.LBR\n[OAK]\nlibrary=A.LBR\n[ELM]\nlibrary=F.LBR\n", "A.LBR@4"},
        {"a_second_section_of_the_tag_not_read", "[OAK]\nlibrary=A.LBR\n[OAK]\nlibrary=B.LBR\n",
         "A.LBR@2"},
        {"with_a_directory", "[OAK]\nlibrary=LIB\\APP.LBR\n", "LIB\\APP.LBR@2"},
        {"comments_skipped", "[OAK]\n;library=A.LBR\n#library=B.LBR\nlibrary=C.LBR\n", "C.LBR@4"},
        {"unusable_values_told",
         "[OAK]\nlibrary=\nlibrary=APP\nlibrary=A B.LBR\nlibrary=" + std::string(61, 'L') +
             ".LBR\n",
         "empty library name@2 not a library's name (NAME.LBR)@3 "
         "library name holds a byte that is not printable ASCII@4 "
         "library name longer than a program name's field@5"},
        // Past a control byte no line is read: a sparse file's zeros may go on for gigabytes.
        {"nothing_after_a_control_byte", "[OAK]\nlibrary=A.LBR\n\x01\nlibrary=B.LBR\n"s, "A.LBR@2"},
        {"nothing_after_a_control_byte_in_an_other_section",
         "[ELM]\nx=\x01\n[OAK]\nlibrary=A.LBR\n"s, ""},
        {"the_tags_first_section_only",
         "[OAK]\n[ELM]\nlibrary=E.LBR\n[OAK]\nprogram=P\nlibrary=A.LBR\n", ""},
        {"after_a_long_other_section",
         "\xEF\xBB\xBF[ELM]\n" + std::string(10000, ';') +
             "\n[OAK]\r\nlibrary=A.LBR\r\nprogram=P\n",
         "A.LBR@4"},
    };
    for (const LibraryCase& c : cases) {
        EXPECT_EQ(libraries_of(c.text, "OAK"), c.told) << c.name;
        // Both ways of reading must tell the same lines with the same numbers, which would differ
        // if the resumed scan counted from its own start.
        EXPECT_EQ(libraries_of(c.text, "OAK", true), c.told) << c.name << ", from the section on";
    }
}

TEST(ConfigLibraries, TheProgramsScanIsNotChangedByThem) {
    const std::string text = "[OAK]\nlibrary=A.LBR\nprogram=MAIN\nlibrary=B.LBR\n";
    const ConfigLookup lookup = find_initial_program(text.data(), text.size(), "OAK", 3);
    EXPECT_EQ(lookup.outcome, ConfigOutcome::program_found);
    EXPECT_EQ(lookup.line, 3u);
    EXPECT_EQ(std::string(lookup.name, lookup.name_size), "MAIN");
}

}  // namespace
}  // namespace tools
