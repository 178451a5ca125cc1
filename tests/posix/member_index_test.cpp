/*
 * Builds small archives in memory and checks what MemberIndex finds in them by name. Library joins
 * the archive magic and the given members, builds the index over those bytes in its constructor
 * and releases it in its destructor. Its found method also reads the member's header again with
 * ArchiveReader, so a wrong offset, size or name in the index shows up as a failed comparison. The
 * last test builds an index directly, since there the build must fail.
 */
#include "runtime/posix/loading/member_index.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ar.h"

namespace coblib {
namespace {

namespace ar = testing_support::ar;

struct Library {
    std::string bytes;
    MemberIndex index;

    explicit Library(const std::string& members) : bytes(ar::magic + members) {
        const runtime::ArchiveBytes archive = view();
        runtime::ArchiveError error;
        EXPECT_TRUE(index.build(runtime::memory_source(archive), error)) << error.message;
    }
    ~Library() { index.release(); }

    // Points into bytes and copies nothing, so bytes must stay unchanged while a view, or a source
    // made from one, is in use.
    runtime::ArchiveBytes view() const {
        return {reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
    }

    // The data of the member found for `name`, or "-" when none is.
    std::string found(const std::string& name) const {
        const MemberIndex::Entry* entry = index.find(name.data(), name.size());
        if (entry == nullptr) return "-";
        // What the index holds must be what the member's header says.
        const runtime::ArchiveBytes archive = view();
        runtime::ArchiveReader reader(runtime::memory_source(archive));
        runtime::ArchiveError error;
        runtime::ArchiveMember member;
        if (!reader.open(error) || !reader.next(entry->header, member, error)) return "corrupt";
        if (member.data_offset != entry->data_offset || member.data_size != entry->data_size ||
            std::string(member.name, member.name_size) != std::string(entry->name, entry->size)) {
            return "index differs from header";
        }
        return bytes.substr(entry->data_offset, entry->data_size);
    }
};

// The member oakmain.gnt comes first in the archive, yet OAKMAIN.GNT must give OakMain.Gnt, as O
// (0x4F) sorts before o (0x6F): byte order decides, not archive order. Names one letter short or
// long, like SUB.GN and SUB.GNTX, must not match.
TEST(MemberIndex, FindsExactNamesFirstThenTheFirstCaseInsensitiveMatchInByteOrder) {
    const Library library(ar::member("oakmain.gnt/", "lower") + ar::member("OakMain.Gnt/", "mixed") +
                          ar::member("SUB.GNT/", "sub") + ar::member("SUB.GNT/", "second sub") +
                          ar::member("sub.int/", "int"));
    const struct {
        const char* name;
        const char* data;
    } cases[] = {
        {"oakmain.gnt", "lower"},
        {"OakMain.Gnt", "mixed"},
        {"OAKMAIN.GNT", "mixed"},  // "OakMain.Gnt" comes before "oakmain.gnt" in byte order
        {"SUB.GNT", "sub"},        // of two members of one name, the first
        {"sub.gnt", "sub"},
        {"SUB.INT", "int"},
        {"SUB", "-"},
        {"SUB.GN", "-"},
        {"SUB.GNTX", "-"},
        {"", "-"},
    };
    for (const auto& c : cases) EXPECT_EQ(library.found(c.name), c.data) << c.name;
}

TEST(MemberIndex, FindsTheFirstAndTheLastOfManyMembers) {
    std::string members;
    for (int i = 0; i < 2000; ++i) members += ar::member("M" + std::to_string(i) + ".GNT/", std::to_string(i));
    const Library library(members);
    EXPECT_EQ(library.found("M0.GNT"), "0");
    // Reaches the last member by the case-insensitive way, as no name is spelled like this.
    // M2000.GNT below is one past the last, though M200.GNT exists.
    EXPECT_EQ(library.found("m1999.gnt"), "1999");
    EXPECT_EQ(library.found("M2000.GNT"), "-");
}

TEST(MemberIndex, AnEmptyLibraryHoldsNothing) {
    const Library library("");
    EXPECT_EQ(library.found("A.GNT"), "-");
}

TEST(MemberIndex, ACorruptHeaderIsRefused) {
    // The first member is well formed, so the refusal has to come from the text 12x in the second
    // header.
    const std::string bytes = ar::magic + ar::member("A.GNT/", "a") + ar::header("B.GNT/", "12x");
    MemberIndex index;
    runtime::ArchiveError error;
    const runtime::ArchiveBytes archive{reinterpret_cast<const uint8_t*>(bytes.data()),
                                        static_cast<uint32_t>(bytes.size())};
    EXPECT_FALSE(index.build(runtime::memory_source(archive), error));
    EXPECT_TRUE(error.failed);
    EXPECT_NE(std::string(error.message).find("not a decimal number"), std::string::npos) << error.message;
}

}  // namespace
}  // namespace coblib
