// The rule for trusting a cache entry by the times of its writing and of
// its library's last change.

#include <gtest/gtest.h>

#include "runtime/posix/loading/member_cache.h"

namespace {

constexpr long long tick = 4000000;  // 4 ms

TEST(MemberCacheRule, AnEntryIsTrustedOnlyATickOrMoreAfterItsLibraryChanged) {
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

}  // namespace
