/*
 * Checks how a command tail becomes the text of a CommandLine: take_words joins the words with
 * single blanks and stops at a carriage return, set_text keeps the blanks it is given, and both
 * cut at 128 characters.
 */
#include "runtime/dos/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace dos {
namespace {

std::string words(const std::string& tail) {
    CommandLine line{};
    take_words(tail.data(), tail.size(), line);
    // Built from the size, not up to a NUL, so a blank left at the end would make the comparison
    // fail.
    return std::string(line.text, line.size);
}

TEST(DosCommandLine, WordsJoinedBySingleBlanks) {
    const struct {
        const char* tail;
        const char* text;
    } cases[] = {
        {"", ""},
        {" ", ""},
        {" /+T hello world", "/+T hello world"},
        {"  one   two  ", "one two"},
        {"\tone\t\ttwo", "one two"},
        {" one\r ignored", "one"},
    };
    for (const auto& c : cases) EXPECT_EQ(words(c.tail), c.text) << '"' << c.tail << '"';
}

TEST(DosCommandLine, LongTailIsCutToTheLine) {
    EXPECT_EQ(words(std::string(200, 'x')), std::string(128, 'x'));
}

TEST(DosCommandLine, SetTextKeepsBlanksAndCuts) {
    CommandLine line{};
    set_text("a  b", 4, line);
    EXPECT_EQ(std::string(line.text, line.size), "a  b");
    const std::string long_text(130, 'y');
    set_text(long_text.data(), long_text.size(), line);
    EXPECT_EQ(line.size, 128u);
}

}  // namespace
}  // namespace dos
