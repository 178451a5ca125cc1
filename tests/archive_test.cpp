/*
 * Checks how the archive reader walks, searches and rejects `ar` archives held in strings. Some
 * archives are written out byte for byte, others are put together from a sample header with one
 * field changed. Opened wraps such a text as a byte source with a reader on it, and open has to
 * succeed before a walk, a search or a check. When the reader answers false it may have met the
 * end or a broken field, so the ArchiveError handed through the steps tells the two apart.
 * Expected messages are compared whole, which pins the offsets in them as well as the wording.
 */
#include "runtime/archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/ar.h"

namespace {

using runtime::ArchiveBytes;
using runtime::ArchiveError;
using runtime::ArchiveMember;
using runtime::ArchiveReader;
namespace ar = testing_support::ar;

// What `ar rc` wrote for a member with a long name and a short one.
const std::string long_names_archive = std::string(
    "!<arch>\n"
    // name            date          uid     gid     mode      size        end
    "//              "
    "            "
    "      "
    "      "
    "        "
    "34        "
    "`\n"
    "averyveryverylongname_member.GNT/\n"  // long-name table, 34 bytes
    // name            date          uid     gid     mode      size        end
    "/0              "
    "0           "
    "0     "
    "0     "
    "644     "
    "3         "
    "`\n"
    "hi\n"
    "\n"  // pad to an even offset
    "A.GNT/          "
    "0           "
    "0     "
    "0     "
    "644     "
    "2         "
    "`\n"
    "x\n");

// A symbol table first, then two short names.
const std::string symbol_table_archive = std::string(
    "!<arch>\n"
    "/               "
    "0           "
    "0     "
    "0     "
    "0       "
    "4         "
    "`\n"
    "\0\0\0\0"
    "INITAPP.GNT/    "
    "0           "
    "0     "
    "0     "
    "644     "
    "5         "
    "`\n"
    "init!"
    "\n"
    "PARMREAD.GNT/   "
    "0           "
    "0     "
    "0     "
    "644     "
    "4         "
    "`\n"
    "parm",
    8 + 60 + 4 + 60 + 5 + 1 + 60 + 4);

// A member A.GNT holding two bytes; the cases change one field at a time.
ar::Header sample() {
    ar::Header h;
    h.name = "A.GNT/";
    // Two bytes match the "x\n" that one_member adds by default. A case that changes only the size
    // therefore makes header and data disagree: "3" asks for one byte more than the archive holds.
    h.size = "2";
    return h;
}

// The pointer to member lets one helper change whichever header field a case is about. The other
// fields stay those of sample(), so a message that names another field shows that the reader
// stopped in the wrong place.
ar::Header with(std::string ar::Header::*field, std::string value) {
    ar::Header h = sample();
    h.*field = std::move(value);
    return h;
}

// The magic takes 8 bytes, so the header's fields stand at fixed offsets, the ones the expected
// messages give: name 8, date 24, uid 36, gid 42, mode 48, size 56, end 66. The data begins at 68,
// and with the default two bytes the archive ends at 70, where a second header would start.
std::string one_member(const ar::Header& h, const std::string& data = "x\n") {
    return ar::magic + ar::header(h) + data;
}

// An archive that opens with the long-name table `table`.
std::string with_long_names(const std::string& table) {
    // The table's text begins at 68 and the next header stands at the next even offset: after a
    // table of 4 bytes at 72, after one of 7 bytes, which ends at 75, at 76. Callers append a
    // header named "/n", where n is an offset into the table.
    return ar::magic + ar::member("//", table);
}

// Keeps the byte view and the reader together for as long as a test needs them. The view holds a
// pointer into the caller's string, so that string must outlive the object and stay unchanged.
// `bytes` is declared before `reader` because members are initialised in that order and the
// reader's source is made from `bytes`.
struct Opened {
    explicit Opened(const std::string& text)
        : bytes{reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())},
          reader(runtime::memory_source(bytes)) {}
    ArchiveBytes bytes;
    ArchiveReader reader;
};

// Gives the names in archive order. A failure in open gives an empty list and a failure later
// gives the names read so far, so the list alone doesn't prove success: callers look at
// error.failed too.
std::vector<std::string> member_names(const std::string& text, ArchiveError& error) {
    Opened archive(text);
    std::vector<std::string> names;
    if (!archive.reader.open(error)) return names;
    ArchiveMember member;
    // Each member tells where the next header starts, so the walk goes by `member.next`, which is
    // valid only after a call of next that returned true.
    for (uint32_t at = archive.reader.first(); archive.reader.next(at, member, error);
         at = member.next) {
        // The name is taken by its size, not up to a NUL, and copied, since `member` is filled
        // anew on the next round.
        names.emplace_back(member.name, member.name_size);
    }
    return names;
}

// The error of the first failing step: open, then a walk over every member.
std::string rejection(const std::string& text) {
    Opened archive(text);
    ArchiveError error;
    // The check runs only on an archive that opened, so the message is that of the first step to
    // fail. "accepted" stands for success, which lets one string comparison cover both results.
    if (archive.reader.open(error) && archive.reader.check(error)) return "accepted";
    return error.message;
}

// The name "/0" refers to offset 0 of the long-name table, and the entry there runs to its "/\n":
// 32 bytes of name out of the 34. The first member's 3 data bytes end at 165, so the second header
// is found at 166 only if the pad byte is stepped over.
TEST(Archive, ReadsLongNamesAndShortNames) {
    ArchiveError error;
    EXPECT_EQ(member_names(long_names_archive, error),
              (std::vector<std::string>{"averyveryverylongname_member.GNT", "A.GNT"}));
    EXPECT_FALSE(error.failed) << error.message;
}

// The member named "/" holds the symbol table and must not appear among the names. Its text
// contains NULs, which is why the archive string is built with an explicit length.
TEST(Archive, StepsOverTheSymbolTable) {
    ArchiveError error;
    EXPECT_EQ(member_names(symbol_table_archive, error),
              (std::vector<std::string>{"INITAPP.GNT", "PARMREAD.GNT"}));
    EXPECT_FALSE(error.failed) << error.message;
}

// data_offset counts from the start of the archive, not of the member: 198 for "parm" and 132 for
// "init!". The second search is for a member that stands before the one just found, so a search
// must not go on from where the last one ended.
TEST(Archive, FindsAMemberWithoutRegardToCaseAndGivesItsData) {
    Opened archive(symbol_table_archive);
    ArchiveError error;
    ASSERT_TRUE(archive.reader.open(error));
    ArchiveMember member;
    ASSERT_TRUE(archive.reader.find("parmread.gnt", 12, member, error));
    EXPECT_EQ(std::string(symbol_table_archive, member.data_offset, member.data_size), "parm");
    ASSERT_TRUE(archive.reader.find("InitApp.Gnt", 11, member, error));
    EXPECT_EQ(std::string(symbol_table_archive, member.data_offset, member.data_size), "init!");
}

// Members that differ only in case: the exact name wins wherever it stands,
// else the first in byte order, whatever order the library holds them in.
TEST(Archive, FindsTheExactNameFirstThenTheFirstInByteOrder) {
    // The single data byte is the name's first letter. It gives the members an odd size, so each
    // search also has to step over pad bytes.
    auto named = [](const std::string& name) { return ar::member(name + "/", name.substr(0, 1)); };
    const std::string forward =
        ar::magic + named("oakmain.gnt") + named("OakMain.Gnt") + named("OAKMAIN.GNT");
    const std::string backward =
        ar::magic + named("OAKMAIN.GNT") + named("OakMain.Gnt") + named("oakmain.gnt");
    // Holds no all-capitals member, so a search for "OAKMAIN.GNT" has to fall back on ignoring
    // case. Of the two candidates "OakMain.Gnt" wins although it stands second, because 'O' (0x4F)
    // sorts before 'o' (0x6F).
    const std::string folded_only = ar::magic + named("oakmain.gnt") + named("OakMain.Gnt");
    const struct {
        const std::string* archive;
        const char* sought;
        const char* found;
    } cases[] = {
        {&forward, "OAKMAIN.GNT", "OAKMAIN.GNT"},     {&backward, "OAKMAIN.GNT", "OAKMAIN.GNT"},
        {&forward, "oakmain.gnt", "oakmain.gnt"},     {&backward, "oakmain.gnt", "oakmain.gnt"},
        {&forward, "OakMain.Gnt", "OakMain.Gnt"},     {&folded_only, "OAKMAIN.GNT", "OakMain.Gnt"},
        {&folded_only, "oakMAIN.gnt", "OakMain.Gnt"},
    };
    for (const auto& c : cases) {
        Opened archive(*c.archive);
        ArchiveError error;
        ASSERT_TRUE(archive.reader.open(error));
        ArchiveMember member;
        ASSERT_TRUE(archive.reader.find(c.sought, strlen(c.sought), member, error)) << c.sought;
        EXPECT_EQ(std::string(member.name, member.name_size), c.found) << c.sought;
    }
}

// find returns false here as it would on a broken archive; only error.failed, still false, says
// that the search ran to the end without a match.
TEST(Archive, AMissingMemberIsNoError) {
    Opened archive(long_names_archive);
    ArchiveError error;
    ASSERT_TRUE(archive.reader.open(error));
    ArchiveMember member;
    EXPECT_FALSE(archive.reader.find("A.INT", 5, member, error));
    EXPECT_FALSE(error.failed);
}

// The magic alone is a whole archive. The second expectation matters, because member_names gives
// an empty list for a failed open as well.
TEST(Archive, AnEmptyArchiveHasNoMembers) {
    ArchiveError error;
    EXPECT_TRUE(member_names("!<arch>\n", error).empty());
    EXPECT_FALSE(error.failed);
}

// One data byte at 68 ends the archive at 69, so the pad byte that would bring it to 70 is absent.
// The walk has to take this as the end, not as a truncated header.
TEST(Archive, ToleratesAMissingPadByteAtTheEnd) {
    EXPECT_EQ(rejection(one_member(with(&ar::Header::size, "1"), "x")), "accepted");
}

struct Corrupt {
    const char* what;
    std::string bytes;
    const char* message;
};

// Fields are quoted without their trailing blanks, and a control byte as a backslash escape. The
// limits are tried just past the edge: "3" would end the data at 71 in an archive of 70 bytes, and
// "/4" is the first offset outside a 4-byte table. For "/1x" the offset is 9, not 8, since the
// number begins after the '/'.
TEST(Archive, RejectsEachCorruptFieldNamingItsTextAndOffset) {
    const Corrupt cases[] = {
        {"magic", "!<arch>X", "archive magic \"!<arch>X\" at offset 0: not \"!<arch>\\n\""},
        {"short magic", "!<ar", "archive magic \"!<ar\" at offset 0: not \"!<arch>\\n\""},
        {"truncated header", "!<arch>\nA.GNT/    ",
         "member header at offset 8: needs 60 bytes, 10 left"},
        {"terminator", one_member(with(&ar::Header::end, "`x")),
         "header terminator \"`x\" at offset 66: not \"`\\n\""},
        {"date", one_member(with(&ar::Header::date, "1 2")),
         "member date \"1 2\" at offset 24: not a decimal number"},
        {"owner", one_member(with(&ar::Header::uid, "ab")),
         "member owner \"ab\" at offset 36: not a decimal number"},
        {"group", one_member(with(&ar::Header::gid, "-1")),
         "member group \"-1\" at offset 42: not a decimal number"},
        {"mode", one_member(with(&ar::Header::mode, "648")),
         "member mode \"648\" at offset 48: not an octal number"},
        {"size letters", one_member(with(&ar::Header::size, "2x")),
         "member size \"2x\" at offset 56: not a decimal number"},
        {"blank size", one_member(with(&ar::Header::size, "")),
         "member size \"\" at offset 56: not a decimal number"},
        {"size too large", one_member(with(&ar::Header::size, "9999999999")),
         "member size \"9999999999\" at offset 56: too large"},
        {"size past the end", one_member(with(&ar::Header::size, "3")),
         "member size \"3\" at offset 56: runs past the end of the archive"},
        {"control byte", one_member(with(&ar::Header::size, "2\n")),
         "member size \"2\\x0a\" at offset 56: not a decimal number"},
        {"empty name", one_member(with(&ar::Header::name, "")),
         "member name \"\" at offset 8: empty"},
        {"long name without table", one_member(with(&ar::Header::name, "/0")),
         "member name \"/0\" at offset 8: no long-name table"},
        {"long name reference", one_member(with(&ar::Header::name, "/1x")),
         "member name \"1x\" at offset 9: not a decimal number"},
        {"long name beyond table",
         with_long_names("AB/\n") + ar::header(with(&ar::Header::name, "/4")) + "x\n",
         "member name \"/4\" at offset 72: beyond the long-name table"},
        {"long name without end",
         with_long_names("ABCD") + ar::header(with(&ar::Header::name, "/1")) + "x\n",
         "member name \"/1\" at offset 72: long name has no end"},
        {"second header", one_member(sample()) + "B.GNT/",
         "member header at offset 70: needs 60 bytes, 6 left"},
    };
    for (const Corrupt& c : cases) {
        EXPECT_EQ(rejection(c.bytes), c.message) << c.what;
    }
}

// Fuzz findings: names the reader once handed on with NULs and control bytes in them.
TEST(Archive, RejectsMemberNamesHoldingControlBytesOrSlashes) {
    // Puts a table in front of a member whose name "/0" refers to its start. The reported offset
    // is that of the referring header, not of the bad byte in the table, so it moves with the
    // table's length: 70 for "/\n", 74 for 5 or 6 bytes, 76 for 7.
    auto long_named = [](const std::string& table) {
        return with_long_names(table) + ar::header(with(&ar::Header::name, "/0")) + "x\n";
    };
    // Texts with NULs in them are given with a length, as std::string would otherwise stop at the
    // first one: "A.GNT/" with 4 blanks and 4 further bytes makes 14.
    const Corrupt cases[] = {
        {"crash-b2f632e9: a name of eight NULs",
         one_member(with(&ar::Header::name, std::string(8, '\0'))),
         "member name \"\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\" at offset 8: holds a control "
         "byte"},
        {"crash-06c91ac4: bytes after the '/'",
         one_member(with(&ar::Header::name, std::string("A.GNT/    \x1f\0\0\0", 14))),
         "member name \"A.GNT/    \\x1f\\x00\\x00\\x00\" at offset 8: not blank after its '/'"},
        {"control byte before the '/'", one_member(with(&ar::Header::name, "A\tB.GNT/")),
         "member name \"A\\x09B.GNT/\" at offset 8: holds a control byte"},
        {"a second '/'", one_member(with(&ar::Header::name, "A/B.GNT/")),
         "member name \"A/B.GNT/\" at offset 8: not blank after its '/'"},
        {"DEL in a name without '/'", one_member(with(&ar::Header::name, "A\x7f")),
         "member name \"A\\x7f\" at offset 8: holds a control byte"},
        {"long name with a NUL", long_named(std::string("AB\0C/\n", 6)),
         "member name \"/0\" at offset 74: long name holds a control byte"},
        {"long name with a '/' inside", long_named("AB/CD/\n"),
         "member name \"/0\" at offset 76: long name holds a '/'"},
        {"long name ending without '/'", long_named("ABCD\n"),
         "member name \"/0\" at offset 74: long name does not end in \"/\\n\""},
        {"long name that is only the '/'", long_named("/\n"),
         "member name \"/0\" at offset 70: empty"},
    };
    for (const Corrupt& c : cases) {
        EXPECT_EQ(rejection(c.bytes), c.message) << c.what;
    }
}

TEST(Archive, AcceptsNamesWithoutSlashAndTheLongestLongName) {
    ArchiveError error;
    EXPECT_EQ(member_names(one_member(with(&ar::Header::name, "A.GNT")), error),
              std::vector<std::string>{"A.GNT"});
    EXPECT_FALSE(error.failed) << error.message;

    // A name of exactly archive_name_max bytes must still pass, so the limit is inclusive. The
    // "/\n" after it ends the table entry and doesn't count as part of the name.
    const std::string longest(runtime::archive_name_max, 'n');
    const std::string archive =
        with_long_names(longest + "/\n") + ar::header(with(&ar::Header::name, "/0")) + "x\n";
    EXPECT_EQ(member_names(archive, error), std::vector<std::string>{longest});
    EXPECT_FALSE(error.failed) << error.message;
    EXPECT_EQ(rejection(archive), "accepted");
}

// The source states its full size, so the failure can't be taken for a truncated archive, which
// has a message of its own. It also shows that open reads past the magic to the first member
// header at offset 8.
TEST(Archive, ReportsASourceThatCannotBeRead) {
    const std::string text = one_member(sample());
    const ArchiveBytes bytes{reinterpret_cast<const uint8_t*>(text.data()),
                             static_cast<uint32_t>(text.size())};
    // Reads the magic, then fails.
    auto failing = [](const void* context, uint32_t offset, void* out, uint32_t size) {
        return offset == 0 && runtime::memory_source(*static_cast<const ArchiveBytes*>(context))
                                  .read(context, offset, out, size);
    };
    ArchiveReader reader(runtime::ArchiveSource{&bytes, failing, bytes.size});
    ArchiveError error;
    EXPECT_FALSE(reader.open(error));
    EXPECT_STREQ(error.message, "member header at offset 8: cannot be read");
}

}  // namespace
