// The search for a program file, over a fake DOS: a set of regular files and
// one PATH value.
#include "platform/dos/search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/dos/environment.h"

namespace {

// Holds the exact spellings the fake reports as files. Nothing is normalised or case-folded, so a
// case passes only if the search builds each candidate path character for character.
std::set<std::string> regular_files;
// Null means PATH is not set at all. The pointer is borrowed, so the string behind it must outlive
// the search.
const char* path_value = nullptr;

}  // namespace

namespace dos {

bool is_regular_file(const char* path) { return regular_files.contains(path); }

// Ignores the environment segment, which is why the tests can pass 0. A value that does not fit
// with its NUL is refused with the buffer untouched, never cut.
bool variable(uint16_t, const char* name, char* value, size_t room) {
    if (path_value == nullptr || std::strcmp(name, "PATH") != 0) return false;
    if (std::strlen(path_value) + 1 > room) return false;
    std::strcpy(value, path_value);
    return true;
}

namespace {

TEST(DosSearch, FindInPathFromATable) {
    // 133 characters: with a separator, COBLIB.DLE and the NUL it needs 145 bytes. Were kPathRoom
    // that large, the case would still pass but no longer exercise the skipping.
    const std::string long_dir = "C:\\" + std::string(130, 'D');
    const struct {
        const char* what;
        std::set<std::string> files;
        std::string path;
        bool has_path;
        const char* found;
    } cases[] = {
        {"current directory first",
         {"COBLIB.DLE", "C:\\RT\\COBLIB.DLE"},
         "C:\\RT",
         true,
         "COBLIB.DLE"},
        {"first PATH directory holding it",
         {"C:\\B\\COBLIB.DLE", "C:\\C\\COBLIB.DLE"},
         "C:\\A;C:\\B;C:\\C",
         true,
         "C:\\B\\COBLIB.DLE"},
        {"empty entries skipped", {"C:\\B\\COBLIB.DLE"}, ";;C:\\B;", true, "C:\\B\\COBLIB.DLE"},
        {"separator already there", {"C:\\B\\COBLIB.DLE"}, "C:\\B\\", true, "C:\\B\\COBLIB.DLE"},
        {"drive alone", {"A:COBLIB.DLE"}, "A:", true, "A:COBLIB.DLE"},
        {"too long a directory is skipped, not cut",
         {"C:\\B\\COBLIB.DLE"},
         long_dir + ";C:\\B",
         true,
         "C:\\B\\COBLIB.DLE"},
        {"nowhere", {}, "C:\\A;C:\\B", true, nullptr},
        {"no PATH", {"C:\\A\\COBLIB.DLE"}, "", false, nullptr},
    };
    for (const auto& c : cases) {
        regular_files = c.files;
        path_value = c.has_path ? c.path.c_str() : nullptr;
        char found[kPathRoom];
        const bool any = find_in_path(0, "COBLIB.DLE", found);
        EXPECT_EQ(any, c.found != nullptr) << c.what;
        // After a mismatch, found may be unset or the expected name null, so the strings are
        // compared only when both exist.
        if (any && c.found != nullptr) {
            EXPECT_STREQ(found, c.found) << c.what;
        }
    }
}

TEST(DosSearch, JoinPathRefusesWhatDoesNotFit) {
    char path[kPathRoom];
    // Directory, separator, 8 bytes of name and the NUL fill the room exactly.
    const std::string dir(kPathRoom - 10, 'D');
    EXPECT_TRUE(join_path(dir.data(), dir.size(), "NAME.EXT", path));
    EXPECT_EQ(std::strlen(path), kPathRoom - 1);
    // One character longer than above: kPathRoom - 9, plus 1, 8 and 1, needs kPathRoom + 1 bytes.
    const std::string longer(kPathRoom - 9, 'D');
    EXPECT_FALSE(join_path(longer.data(), longer.size(), "NAME.EXT", path));
}

}  // namespace
}  // namespace dos
