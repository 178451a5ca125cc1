#include "runtime/names.h"

#include <gtest/gtest.h>

namespace {

// A field's blanks come off its end only; a name also ends at a NUL, which
// a fixed-width field keeps as one of its bytes.
TEST(Names, TrailingBlanksAndNuls) {
    const struct {
        const char* text;
        size_t width;
        size_t blanks_off;
        size_t trimmed;
    } cases[] = {
        {"", 0, 0, 0},        {"    ", 4, 0, 0},   {"AB  ", 4, 2, 2},  {" A B ", 5, 4, 4},
        {"AB\0 C ", 6, 5, 2}, {"AB \0 ", 5, 4, 2}, {"\0   ", 4, 1, 0}, {"A\tB\t", 4, 4, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names::trailing_blanks_off(c.text, c.width), c.blanks_off) << c.width;
        EXPECT_EQ(names::trimmed(c.text, c.width), c.trimmed) << c.width;
    }
}

TEST(Names, SameWithoutRegardToCase) {
    EXPECT_TRUE(names::same("Calls", 5, "cALLS", 5));
    EXPECT_TRUE(names::same("a-Z_9", 5, "A-z_9", 5));
    EXPECT_FALSE(names::same("calls", 5, "call", 4));
    EXPECT_FALSE(names::same("[", 1, "{", 1));
    EXPECT_FALSE(names::same("@", 1, "`", 1));
}

}  // namespace
