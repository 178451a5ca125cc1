/*
 * Checks how a setting's words become trace topic bits, and what trace lines look like once
 * written. The output tests point standard error at a temporary file, write through Line, say or
 * say_short, and read the file back to compare whole lines. Standard error is put back after each
 * test, so later output goes where it did before.
 */
#include "runtime/posix/trace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "runtime/posix/line_writer.h"

namespace coblib::trace {
namespace {

// Words are matched whole and without regard to case, split at commas, spaces or tabs; the bits of
// several known words are joined, and unknown words add nothing.
TEST(TraceTopics, WordsOfTheSetting) {
    const struct {
        const char* value;
        unsigned topics;
    } cases[] = {
        {nullptr, 0},
        {"", 0},
        {"calls", calls},
        {"CALLS", calls},
        {"Calls", calls},
        {" calls ", calls},
        {"other,calls", calls},
        {"calls other", calls},
        {"call", 0},
        {"callsx", 0},
        {"xcalls", 0},
        {",,", 0},
        {"cache", cache},
        {"calls,CACHE", calls | cache},
        {"cache\tcalls", calls | cache},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(topics_of(c.value), c.topics) << (c.value == nullptr ? "(unset)" : c.value);
    }
}

// At namespace scope, so the callback below can add to it without a capture.
std::string unknown_words;

// The bar after each word shows where it ended. The empty word between the two commas is not
// handed on, and neither is the known "calls".
TEST(TraceTopics, EachUnknownWordIsHandedOn) {
    unknown_words.clear();
    const unsigned topics = topics_of("call, calls cashe,,x", [](const char* word, size_t size) {
        unknown_words += std::string(word, size) + "|";
    });
    EXPECT_EQ(topics, calls);
    EXPECT_EQ(unknown_words, "call|cashe|x|");
}

// Standard error into a file for the time of a test.
class OnStandardError : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/trace-XXXXXX";
        file_ = mkstemp(name);
        ASSERT_GE(file_, 0);
        // The open descriptor keeps the file alive, so nothing is left in /tmp even if the test
        // dies.
        unlink(name);
        fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(file_, STDERR_FILENO);
    }
    void TearDown() override {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(file_);
    }
    // pread takes its own position and leaves the shared file offset alone, so a test can read in
    // the middle and go on writing at the end.
    std::string written() const {
        std::string text;
        char buffer[4096];
        ssize_t n;
        for (off_t at = 0; (n = pread(file_, buffer, sizeof buffer, at)) > 0; at += n) {
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }
    int file_ = -1;
    int saved_ = -1;
};

TEST_F(OnStandardError, LinesBuiltInPartsComeWhole) {
    Line line;
    // The size of 3 takes only "SUB" from "SUB-A".
    line.add("CALL ").add("SUB-A", 3).addf(": %s %d", "member", 7);
    line.write();
    say("%s", "CANCEL X");
    EXPECT_EQ(written(), "coblib: CALL SUB: member 7\ncoblib: CANCEL X\n");
}

TEST_F(OnStandardError, LongNamesAreKeptWhole) {
    const std::string path(5000, 'p');
    const std::string name(700, 'n');
    Line line;
    line.add(name.c_str()).addf(" in %s", path.c_str()).add(" and ").addf("%s", path.c_str());
    line.write();
    say("%s", path.c_str());
    EXPECT_EQ(written(),
              "coblib: " + name + " in " + path + " and " + path + "\ncoblib: " + path + "\n");
}

// What a name or a folder holds may not act on the terminal or split the
// line: every control byte comes as \xNN, whichever way it was added, past
// the line's own room too.
TEST_F(OnStandardError, ControlBytesAreWrittenEscaped) {
    const std::string screen = "\x1b[2J\x1b[31mEVIL\nfa";
    // The length is given because the text ends in a null byte, which must come out as \x00 and
    // not end the text.
    const std::string bell_and_delete = std::string("\x07\x7f\x00", 3);
    // Each of the 400 bytes grows to four characters, 1600 in all.
    const std::string escapes(400, '\x1b');
    Line line;
    line.add("CALL \"").add(screen.c_str()).addf("\" in %s", "/a\x1b]0;pwned\x07\nb");
    line.write();
    Line more;
    more.add(bell_and_delete.data(), bell_and_delete.size()).add(escapes.c_str()).add(" ü\\");
    more.write();
    say("%s", "\t\r");
    std::string many;
    for (int i = 0; i < 400; ++i) many += "\\x1b";
    EXPECT_EQ(written(),
              "coblib: CALL \"\\x1b[2J\\x1b[31mEVIL\\x0afa\" in /a\\x1b]0;pwned\\x07\\x0ab\n"
              "coblib: \\x07\\x7f\\x00" +
                  many +
                  " ü\\\n"
                  "coblib: \\x09\\x0d\n");
}

// The tools modules write their lines without the run-time: byte for byte
// as it would, control bytes escaped, after what standard output holds.
TEST_F(OnStandardError, ShortLinesComeAsTheRunTimesLines) {
    // Earlier output must leave the buffer before the switch, or it would land in the file.
    fflush(stdout);
    const int saved_out = dup(STDOUT_FILENO);
    dup2(file_, STDOUT_FILENO);
    // Has no newline and is not flushed here, so it comes first in the file only if say_short
    // flushes standard output before it writes.
    printf("DISPLAY ");
    coblib::say_short("no library in %.*s: line %u: %s", 8, "A\x1b]0.CFGxx", 4u, "why\n");
    fflush(stdout);
    dup2(saved_out, STDOUT_FILENO);
    close(saved_out);
    const std::string short_line = written();
    ASSERT_EQ(short_line, "DISPLAY coblib: no library in A\\x1b]0.CFG: line 4: why\\x0a\n");
    say("no library in %.*s: line %u: %s", 8, "A\x1b]0.CFGxx", 4u, "why\n");
    // Skips the 8 characters of "DISPLAY "; the sizeof also counts the terminating null, hence the
    // 1 taken off. What remains must appear a second time, now written by say.
    EXPECT_EQ(written(), short_line + short_line.substr(sizeof "DISPLAY " - 1));
}

}  // namespace
}  // namespace coblib::trace
