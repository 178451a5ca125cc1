/*
 * Builds ar archives in memory and checks that MemberIndex finds their members by name, refuses a
 * corrupt archive, and survives being saved and loaded. Library ties an archive's bytes to the
 * index built over them, and its found method compares a hit with the member's real header before
 * returning the data. The later tests pass a saved index back to load, first intact, then damaged
 * in one way after another, and expect a refusal for any damage.
 */
#include "runtime/posix/loading/member_index.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ar.h"

namespace coblib {
namespace {

namespace ar = testing_support::ar;

// `bytes` is declared before `index` and filled first, because the constructor's body builds the
// index from it.
struct Library {
    std::string bytes;
    MemberIndex index;

    // ASSERT_TRUE cannot be used in a constructor, so a failed build is recorded and the test goes
    // on.
    explicit Library(const std::string& members) : bytes(ar::magic + members) {
        const runtime::ArchiveBytes archive = view();
        runtime::ArchiveError error;
        EXPECT_TRUE(index.build(runtime::memory_source(archive), error)) << error.message;
    }
    ~Library() { index.release(); }

    // Points into `bytes` without copying, so a view holds only while that string is neither
    // changed nor destroyed.
    runtime::ArchiveBytes view() const {
        return {reinterpret_cast<const uint8_t*>(bytes.data()),
                static_cast<uint32_t>(bytes.size())};
    }

    // The data of the member found for `name`, or "-" when none is.
    std::string found(const std::string& name) const {
        // "-" can stand for no match because no member in these tests has it as its data.
        const MemberIndex::Entry* entry = index.find(name.data(), name.size());
        if (entry == nullptr) return "-";
        // What the index holds must be what the member's header says.
        const runtime::ArchiveBytes archive = view();
        // A fresh reader goes straight to the header offset the entry gives, so a wrong offset
        // shows up as a bad header or as a difference in name, data offset or size.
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

TEST(MemberIndex, FindsExactNamesFirstThenTheFirstCaseInsensitiveMatchInByteOrder) {
    // The slash ends a name in the archive and is not part of it: lookups are made without it. The
    // two spellings of oakmain are stored in the opposite of byte order, where O (0x4F) precedes o
    // (0x6F), so taking the first match in archive order would give "lower".
    const Library library(ar::member("oakmain.gnt/", "lower") +
                          ar::member("OakMain.Gnt/", "mixed") + ar::member("SUB.GNT/", "sub") +
                          ar::member("SUB.GNT/", "second sub") + ar::member("sub.int/", "int"));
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
    // The archive's order is not byte order, in which M10 comes before M2, so the entries have to
    // be put in order for the lookups below.
    for (int i = 0; i < 2000; ++i)
        members += ar::member("M" + std::to_string(i) + ".GNT/", std::to_string(i));
    const Library library(members);
    EXPECT_EQ(library.found("M0.GNT"), "0");
    EXPECT_EQ(library.found("m1999.gnt"), "1999");
    EXPECT_EQ(library.found("M2000.GNT"), "-");
}

TEST(MemberIndex, AnEmptyLibraryHoldsNothing) {
    // The archive is its magic alone; building an index from it must succeed, not count as an
    // error.
    const Library library("");
    EXPECT_EQ(library.found("A.GNT"), "-");
}

TEST(MemberIndex, ACorruptHeaderIsRefused) {
    // The first member is sound, so the build has to walk on to the second header, whose size
    // field is 12x, before it fails.
    const std::string bytes = ar::magic + ar::member("A.GNT/", "a") + ar::header("B.GNT/", "12x");
    MemberIndex index;
    runtime::ArchiveError error;
    const runtime::ArchiveBytes archive{reinterpret_cast<const uint8_t*>(bytes.data()),
                                        static_cast<uint32_t>(bytes.size())};
    EXPECT_FALSE(index.build(runtime::memory_source(archive), error));
    EXPECT_TRUE(error.failed);
    EXPECT_NE(std::string(error.message).find("not a decimal number"), std::string::npos)
        << error.message;
}

// An index saved and loaded again finds what the walk of the headers found.
TEST(MemberIndex, LoadedFromWhatItSavedFindsTheSameMembers) {
    const std::string members =
        ar::member("oakmain.gnt/", "lower") + ar::member("OakMain.Gnt/", "mixed") +
        ar::member("SUB.GNT/", "sub") + ar::member("SUB.GNT/", "second sub");
    const Library library(members);
    // save writes into the caller's buffer, so the room is made first, from saved_size. The
    // library's size is stored as well, and load is given it again to compare.
    std::string saved(library.index.saved_size(), '\0');
    library.index.save(library.bytes.size(), reinterpret_cast<uint8_t*>(saved.data()));
    // Has equal bytes of its own, so found can check the loaded entries against real headers.
    Library loaded(members);
    auto* copy = static_cast<uint8_t*>(malloc(saved.size()));
    memcpy(copy, saved.data(), saved.size());
    ASSERT_TRUE(loaded.index.load(copy, saved.size(), library.bytes.size()));
    for (const char* name :
         {"oakmain.gnt", "OakMain.Gnt", "OAKMAIN.GNT", "SUB.GNT", "sub.gnt", "X"}) {
        EXPECT_EQ(loaded.found(name), library.found(name)) << name;
    }
}

// A saved index is input read back from disk: any damage makes it no index.
TEST(MemberIndex, ADamagedSavedIndexIsRefused) {
    const Library library(ar::member("A.GNT/", "aaaa") + ar::member("B.GNT/", "bb") +
                          ar::member("C.GNT/", "c"));
    std::string saved(library.index.saved_size(), '\0');
    library.index.save(library.bytes.size(), reinterpret_cast<uint8_t*>(saved.data()));
    // Mark 0-7, library size 8, count 12, name bytes 16; entries from 20, 16
    // bytes each (name size, header, data offset, data size); then the names.
    const auto put = [](std::string bytes, size_t at, uint32_t value) {
        // `bytes` is a copy, so each case damages its own and `saved` stays whole for the next.
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    // The entry of B.GNT, since entries are kept in the order of their names.
    const size_t second = 20 + 16;
    // The intact index is 20 + 3 * 16 + 15 = 83 bytes. A count of 4 would need another 16 bytes,
    // and a second name of 3 bytes makes the name sizes add up to 13 against the 15 stored.
    // B.GNT's header starts at 72 and its data at 132, so a data offset of 78 falls inside the
    // header.
    const struct {
        const char* what;
        std::string bytes;
        uint64_t library_size;
    } cases[] = {
        {"cut short", saved.substr(0, saved.size() - 1), library.bytes.size()},
        {"a byte more", saved + "x", library.bytes.size()},
        {"only its mark", saved.substr(0, 8), library.bytes.size()},
        {"another mark", "X" + saved.substr(1), library.bytes.size()},
        {"of a library of another size", saved, library.bytes.size() + 1},
        {"a count too big", put(saved, 12, 0xffffffff), library.bytes.size()},
        {"a count one more", put(saved, 12, 4), library.bytes.size()},
        {"names of another size", put(saved, 16, 2), library.bytes.size()},
        {"an empty name", put(saved, second, 0), library.bytes.size()},
        {"a name longer than a header holds", put(saved, second, 256), library.bytes.size()},
        {"a name past the names", put(saved, second, 3), library.bytes.size()},
        {"data past the library's end", put(saved, second + 12, 1000), library.bytes.size()},
        {"data inside its header", put(saved, second + 8, 8 + 70), library.bytes.size()},
        {"out of order",
         [&] {
             std::string bytes = saved;
             // The three names are the last 15 bytes, so this is the first letter of the first
             // one. The sizes all still agree; only the order is wrong.
             bytes[bytes.size() - 15] = 'Z';  // A.GNT B.GNT C.GNT made Z.GNT B.GNT C.GNT
             return bytes;
         }(),
         library.bytes.size()},
    };
    for (const auto& c : cases) {
        MemberIndex index;
        auto* copy = static_cast<uint8_t*>(malloc(c.bytes.size() + 1));
        memcpy(copy, c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(index.load(copy, c.bytes.size(), c.library_size)) << c.what;
        // A refused load must leave an index that finds nothing, not one holding the entries read
        // before the damage was met.
        EXPECT_EQ(index.find("A.GNT", 5), nullptr) << c.what;
    }
    // Cut anywhere: refused, and never read past its end (the sanitizers watch).
    for (size_t size = 0; size < saved.size(); ++size) {
        MemberIndex index;
        // The extra byte keeps the request above zero when `size` is 0, since malloc(0) may return
        // null.
        auto* copy = static_cast<uint8_t*>(malloc(size + 1));
        memcpy(copy, saved.data(), size);
        EXPECT_FALSE(index.load(copy, size, library.bytes.size())) << size;
    }
}

}  // namespace
}  // namespace coblib
