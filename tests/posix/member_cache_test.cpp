// The rule for trusting a cache entry by the times of its writing and of
// its library's last change, and the names entries are found by.

#include <gtest/gtest.h>

#include <string>

#include "runtime/posix/loading/cache_entry_name.h"
#include "runtime/posix/loading/member_cache.h"

namespace {

constexpr long long tick = 4000000;  // 4 ms

TEST(MemberCacheRule, AnEntryIsTrustedOnlyATickOrMoreAfterItsLibraryChanged) {
    // In "across a second", 101 s + 1000000 ns less 100 s + 997000000 ns is 4000000 ns, exactly
    // one tick, which is enough; a nanosecond less is not. The nanosecond parts alone would give a
    // negative difference, so the seconds have to count in the comparison.
    const struct {
        const char* name;
        timespec written;
        timespec changed;
        bool trusted;
    } cases[] = {
        {"in the same nanosecond", {100, 5}, {100, 5}, false},
        {"within the tick", {100, 3999999}, {100, 0}, false},
        {"one tick after", {100, 4000000}, {100, 0}, true},
        {"across a second", {101, 1000000}, {100, 997000000}, true},
        {"just short across a second", {101, 999999}, {100, 997000000}, false},
        {"seconds after", {200, 0}, {100, 999999999}, true},
        // A clock set back: the library seems to change after the entry was written.
        {"before the change", {99, 0}, {100, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(coblib::written_after_change(c.written, c.changed, tick), c.trusted) << c.name;
    }
}

// Fills in the five fields the cache names are made from and leaves the rest zero, so no file on
// disk is needed. The word `struct` has to stay in the type, since the function stat hides the
// plain name.
struct stat library_of(dev_t device, ino_t inode, off_t size, timespec modified, timespec changed) {
    struct stat library = {};
    library.st_dev = device;
    library.st_ino = inode;
    library.st_size = size;
    library.st_mtim = modified;
    library.st_ctim = changed;
    return library;
}

// The names earlier runs wrote their entries under: a cache filled by them
// must still be hit.
TEST(MemberCacheEntryName, IsTheNameEarlierRunsWrote) {
    // A name is device, inode, size, time modified, time changed, start and size of the member,
    // then its file name. Numbers are in lower-case hex without leading zeros, so inode 42 is 2a
    // and 1700000000 is 6553f100. Bytes not kept as they are become a percent sign and two
    // upper-case digits: a blank is %20, a slash %2F, and the percent sign itself %25, so that an
    // escape cannot be mistaken for plain text.
    const struct {
        const char* what;
        struct stat library;
        uint64_t start;
        size_t size;
        std::string file;
        const char* name;
    } cases[] = {
        {"a tools member",
         library_of(0xfe00, 0xa74612, 0x3aa0, {0x6b2f2b0c, 0x15c53855}, {0x6b2f2b35, 0x3335da9e}),
         0x84, 0xfc0, "INITAPP.GNT",
         "fe00-a74612-3aa0-6b2f2b0c.15c53855-6b2f2b35.3335da9e-84-fc0-INITAPP.GNT"},
        {"all zero", library_of(0, 0, 0, {0, 0}, {0, 0}), 0, 0, "A", "0-0-0-0.0-0.0-0-0-A"},
        {"every field at its widest",
         library_of(~dev_t{0}, ~ino_t{0}, INT64_MAX, {INT64_MAX, 999999999},
                    {INT64_MAX, 999999999}),
         ~uint64_t{0}, ~size_t{0}, "Z",
         "ffffffffffffffff-ffffffffffffffff-7fffffffffffffff-7fffffffffffffff.3b9ac9ff-"
         "7fffffffffffffff.3b9ac9ff-ffffffffffffffff-ffffffffffffffff-Z"},
        {"bytes a file name cannot hold, and the escape's own",
         library_of(0x803, 42, 10, {1700000000, 0}, {1700000000, 1}), 8, 2, "my prog$/\xff%.gnt",
         "803-2a-a-6553f100.0-6553f100.1-8-2-my%20prog%24%2F%FF%25.gnt"},
        {"a name with a NUL in it", library_of(1, 2, 3, {4, 5}, {6, 7}), 8, 9,
         std::string("A\0B", 3), "1-2-3-4.5-6.7-8-9-A%00B"},
    };
    for (const auto& c : cases) {
        char name[NAME_MAX + 1];
        // The length goes along with the pointer, so a NUL inside the member's name is escaped as
        // %00 and does not end it.
        ASSERT_TRUE(coblib::cache_entry_name(c.library, c.start, c.size, c.file.data(),
                                             c.file.size(), name))
            << c.what;
        EXPECT_STREQ(name, c.name) << c.what;
    }
}

// A name longer than a file name may be is never cut: another member's entry could have it.
TEST(MemberCacheEntryName, ThatDoesNotFitIsRefusedRatherThanCut) {
    const struct stat library = library_of(0x803, 42, 10, {1700000000, 0}, {1700000000, 1});
    // What the fields of the call below come to, written out by hand. It takes 35 bytes, so where
    // NAME_MAX is 255, as on Linux, 220 remain for the member's name.
    const std::string prefix = "803-2a-a-6553f100.0-6553f100.1-8-2-";
    const size_t room = NAME_MAX - prefix.size();
    // A blank grows to the three bytes of %20: after room - 3 plain bytes it ends exactly at the
    // limit, and after room - 2 its last digit is one too many. The check must therefore count
    // escaped bytes, not those of the name passed in.
    const struct {
        const char* what;
        std::string file;
        bool fits;
    } cases[] = {
        {"plain, to the last byte", std::string(room, 'p'), true},
        {"plain, one byte over", std::string(room + 1, 'p'), false},
        {"an escape at the end, to the last byte", std::string(room - 3, 'p') + " ", true},
        {"an escape at the end, its last byte over", std::string(room - 2, 'p') + " ", false},
    };
    for (const auto& c : cases) {
        char name[NAME_MAX + 1];
        const bool fits =
            coblib::cache_entry_name(library, 8, 2, c.file.data(), c.file.size(), name);
        EXPECT_EQ(fits, c.fits) << c.what;
        if (fits) {
            // The full length shows that a name which just fits lost nothing at its end.
            EXPECT_EQ(strlen(name), static_cast<size_t>(NAME_MAX)) << c.what;
            EXPECT_EQ(std::string(name).substr(0, prefix.size()), prefix) << c.what;
        }
    }
}

}  // namespace

namespace {

// The clean-up removes a file only when its name is one the cache writes.
TEST(MemberCacheEntryName, OnlyNamesTheCacheWritesAreTakenForItsOwn) {
    using coblib::CacheName;
    char written[NAME_MAX + 1];
    ASSERT_TRUE(
        coblib::cache_entry_name(library_of(0x803, 42, 10, {1700000000, 0}, {1700000000, 1}), 8, 2,
                                 "my prog$.gnt", 12, written));
    char index[NAME_MAX + 1];
    // Index and library names begin with the same five library fields as an entry's name, but end
    // in a fixed word instead of the member's place and name.
    ASSERT_TRUE(coblib::cache_index_name(library_of(0xfe00, 7, 0x3aa0, {5, 0}, {6, 1}), index));
    EXPECT_STREQ(index, "fe00-7-3aa0-5.0-6.1-index");
    char record[NAME_MAX + 1];
    ASSERT_TRUE(coblib::cache_library_name(library_of(0xfe00, 7, 0x3aa0, {5, 0}, {6, 1}), record));
    EXPECT_STREQ(record, "fe00-7-3aa0-5.0-6.1-library");
    // A name is judged by its form alone. That is why %41 passes, although A itself is written
    // plain, while a leading zero, an upper-case digit outside an escape or a 17th hex digit, more
    // than 64 bits can need, marks a file the cache did not write. Anything after the closing
    // word, as in "libraryx" or "index.bak", rules a name out as well.
    const struct {
        const char* name;
        CacheName kind;
    } cases[] = {
        {written, CacheName::entry},
        {"0-0-0-0.0-0.0-0-0-A", CacheName::entry},
        {"fe00-a74612-3aa0-6b2f2b0c.15c53855-6b2f2b35.3335da9e-84-fc0-INITAPP.GNT",
         CacheName::entry},
        {"0-0-0-0.0-0.0-0-0-%41", CacheName::entry},
        {index, CacheName::index},
        {record, CacheName::library},
        {"0-0-0-0.0-0.0-libraryx", CacheName::other},
        {".tmp-1234-0", CacheName::temporary},
        {"thesis.txt", CacheName::other},
        {"CACHEDIR.TAG", CacheName::other},
        {".cleaned", CacheName::other},
        {".tmp-notes", CacheName::other},
        {".tmp-1-0.swp", CacheName::other},
        {".tmp-1-", CacheName::other},
        {"0-0-0-0.0-0.0-0-0-", CacheName::other},     // no member name
        {"0-0-0-0.0-0.0-0-0-A B", CacheName::other},  // a byte the names escape
        {"0-0-0-0.0-0.0-0-0-%4", CacheName::other},   // an escape cut short
        {"00-0-0-0.0-0.0-0-0-A", CacheName::other},   // a number never written so
        {"A-0-0-0.0-0.0-0-0-A", CacheName::other},    // nor in upper case
        {"0-0-0-0.0-0.0-0-A", CacheName::other},      // a field missing
        {"0-0-0-0.0-0.0-index.bak", CacheName::other},
        {"11111111111111111-0-0-0.0-0.0-0-0-A", CacheName::other},  // 17 digits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(coblib::kind_of_cache_name(c.name), c.kind) << c.name;
    }
    // The part counted ends before the dash that follows the time changed. It is found in all
    // three kinds of name, 30 bytes here and 19 in the two below, so files that belong to one
    // state of a library can be matched by it.
    EXPECT_EQ(coblib::library_part_size(written), strlen("803-2a-a-6553f100.0-6553f100.1"));
    EXPECT_EQ(coblib::library_part_size(index), strlen("fe00-7-3aa0-5.0-6.1"));
    EXPECT_EQ(coblib::library_part_size(record), strlen("fe00-7-3aa0-5.0-6.1"));
}

}  // namespace
