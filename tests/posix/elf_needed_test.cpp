/*
 * Runs elf_needs on the test's own executable, whole and cut short, to see which library name
 * prefixes it reports.
 */
#include "runtime/posix/loading/elf_needed.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace coblib {
namespace {

// A file that cannot be opened gives an empty string, so the caller checks the size first.
std::string bytes_of(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool needs(const std::string& bytes, const char* prefix) {
    return elf_needs(HeaderSource(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                     prefix);
}

// This test links libc and not libcob.
TEST(ElfNeeds, ReadsTheNamesTheFileDependsOn) {
    const std::string self = bytes_of("/proc/self/exe");
    ASSERT_GT(self.size(), 64u);
    // The dot matters: without it the prefix would match libcob too.
    EXPECT_TRUE(needs(self, "libc."));
    EXPECT_FALSE(needs(self, "libcob."));
}

TEST(ElfNeeds, AFileItCannotReadNeedsNothing) {
    const std::string self = bytes_of("/proc/self/exe");
    for (const std::string& bytes : {std::string(), std::string("#!/bin/sh\n"), self.substr(0, 40),
                                     self.substr(0, 64), self.substr(0, self.size() / 4)}) {
        EXPECT_FALSE(needs(bytes, "libc.")) << bytes.size() << " bytes";
    }
}

}  // namespace
}  // namespace coblib
