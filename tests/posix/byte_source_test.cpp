#include "runtime/posix/file_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace coblib {
namespace {

// A file of the bytes "0123456789abcdefghij", read through a window of 8.
class FileWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/file_window_XXXXXX";
        fd_ = mkstemp(name);
        ASSERT_GE(fd_, 0);
        unlink(name);
        ASSERT_EQ(write(fd_, text_.data(), text_.size()), static_cast<ssize_t>(text_.size()));
    }
    void TearDown() override { close(fd_); }

    const std::string text_ = "0123456789abcdefghij";
    int fd_ = -1;
};

TEST_F(FileWindowTest, ReadsAnyRangeInsideTheFileAndNothingPastIt) {
    uint8_t buffer[8];
    const FileWindow window(fd_, static_cast<uint32_t>(text_.size()), buffer, sizeof buffer);
    const runtime::ArchiveSource source = window.source();
    const struct {
        uint32_t offset, size;
        const char* bytes;  // null: the read fails
    } cases[] = {
        {0, 4, "0123"},     {2, 4, "2345"},       // inside the first window
        {6, 4, "6789"},                           // across its end
        {16, 4, "ghij"},    {19, 1, "j"},         // up to the end of the file
        {0, 12, "0123456789ab"},                  // larger than the window
        {3, 0, ""},         {20, 0, ""},
        {18, 4, nullptr},   {21, 1, nullptr},     // past the end
        {4, 0xFFFFFFF0u, nullptr},                // a size that would wrap
    };
    for (const auto& c : cases) {
        char out[16] = {};
        const bool read = source.read(source.context, c.offset, out, c.size);
        if (c.bytes == nullptr) {
            EXPECT_FALSE(read) << c.offset << "+" << c.size;
        } else {
            EXPECT_TRUE(read) << c.offset << "+" << c.size;
            EXPECT_EQ(std::string(out, c.size), c.bytes) << c.offset << "+" << c.size;
        }
    }
}

TEST_F(FileWindowTest, AFileCutShortUnderneathIsAFailedReadNotASignal) {
    uint8_t buffer[8];
    const FileWindow window(fd_, static_cast<uint32_t>(text_.size()), buffer, sizeof buffer);
    const runtime::ArchiveSource source = window.source();
    ASSERT_EQ(ftruncate(fd_, 10), 0);
    char out[8];
    EXPECT_TRUE(source.read(source.context, 2, out, 4));
    EXPECT_FALSE(source.read(source.context, 12, out, 4));
}

}  // namespace
}  // namespace coblib
