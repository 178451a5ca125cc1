#include "runtime/posix/loading/byte_source.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace coblib {
namespace {

// A file of 10,000 bytes, each the low digit of its offset, read a window
// (4 KB) at a time from offset 100 on, as a library member would be.
class ByteSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (size_t i = 0; i < 10000; ++i) text_ += static_cast<char>('0' + i % 10);
        char name[] = "/tmp/byte_source_XXXXXX";
        fd_ = mkstemp(name);
        ASSERT_GE(fd_, 0);
        unlink(name);
        ASSERT_EQ(write(fd_, text_.data(), text_.size()), static_cast<ssize_t>(text_.size()));
    }
    void TearDown() override { close(fd_); }

    std::string expected(uint64_t offset, size_t size) const {
        return text_.substr(100 + offset, size);
    }

    std::string text_;
    int fd_ = -1;
};

TEST_F(ByteSourceTest, ReadsAnyRangeInsideTheFileAndNothingPastIt) {
    const ByteSource source(fd_, 100, 9900);
    const struct {
        uint64_t offset;
        size_t size;
        bool read;
    } cases[] = {
        {0, 4, true},
        {2, 4, true},     // inside the first window
        {4094, 4, true},  // across its end
        {9896, 4, true},
        {9899, 1, true},  // up to the end of the part
        {0, 5000, true},  // larger than the window
        {3, 0, true},
        {9900, 0, true},
        {9898, 4, false},
        {9901, 1, false},            // past the end
        {4, ~size_t{0} - 2, false},  // a size that would wrap
    };
    for (const auto& c : cases) {
        std::string out(c.read ? c.size : 0, '\0');
        uint8_t scratch[8];
        uint8_t* into = c.read ? reinterpret_cast<uint8_t*>(out.data()) : scratch;
        EXPECT_EQ(source.read(c.offset, into, c.size), c.read) << c.offset << "+" << c.size;
        if (c.read) {
            EXPECT_EQ(out, expected(c.offset, c.size)) << c.offset << "+" << c.size;
        }
    }
}

TEST_F(ByteSourceTest, AFileCutShortUnderneathIsAFailedReadNotASignal) {
    const ByteSource source(fd_, 100, 9900);
    ASSERT_EQ(ftruncate(fd_, 5000), 0);
    uint8_t out[8];
    EXPECT_TRUE(source.read(2, out, 4));
    EXPECT_FALSE(source.read(6000, out, 4));
}

}  // namespace
}  // namespace coblib
