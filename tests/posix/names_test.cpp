#include "runtime/posix/search/names.h"
#include "runtime/posix/search/runtime_search.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace coblib {
namespace {

std::atomic<size_t> listings_opened{0};

}  // namespace
}  // namespace coblib

// Every folder this process lists, counted on its way to libc: how many
// folders the run-time's search read, told without a hook of its own.
extern "C" DIR* opendir(const char* name) {
    using Real = DIR* (*)(const char*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "opendir"));
    DIR* listing = real(name);
    if (listing != nullptr) ++coblib::listings_opened;
    return listing;
}

namespace coblib {
namespace {

namespace fs = std::filesystem;

size_t folders_read() { return listings_opened; }

// One folder's rule, as open_named and the program search apply it: the
// exact name, else a variant.
bool resolve(const char* name, size_t width, Path& path) {
    return resolve_file(name, width, path, Match::exact) ||
           resolve_file(name, width, path, Match::variant);
}

class InFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "names-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(root_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(root_);
    }
    void file(const std::string& name) {
        fs::create_directories(fs::path(name).parent_path().empty() ? "."
                                                                    : fs::path(name).parent_path());
        std::ofstream(name) << "x";
    }

    fs::path root_;
    fs::path previous_;
};

struct NameCase {
    const char* name;
    const char* found;  // nullptr: not found
};

TEST_F(InFolder, ResolvesNamesUnderTheRunTimesRule) {
    file("ABC.GNT");
    file("lib/Mixed.Lbr");
    file("lib/EXACT.CFG");
    file("lib/exact.cfg");
    const NameCase cases[] = {
        {"ABC.GNT", "./ABC.GNT"},
        {"abc.gnt", "./ABC.GNT"},
        {"ABC.GNT      ", "./ABC.GNT"},
        {"lib/MIXED.LBR", "lib/Mixed.Lbr"},
        {"lib\\mixed.lbr", "lib/Mixed.Lbr"},
        {"lib/exact.cfg", "lib/exact.cfg"},
        {"lib/EXACT.CFG", "lib/EXACT.CFG"},
        {"LIB/Mixed.Lbr", nullptr},  // only the file name matches without regard to case
        {"NONE.GNT", nullptr},
        {"", nullptr},
        {"     ", nullptr},
    };
    for (const NameCase& c : cases) {
        Path path;
        const bool found = resolve(c.name, strlen(c.name), path);
        EXPECT_EQ(found, c.found != nullptr) << c.name;
        if (found && c.found != nullptr) {
            EXPECT_STREQ(path.text, c.found) << c.name;
        }
    }
}

// Files that differ only in case: the exact name first, else the first in
// byte order, whatever order the file system lists them in (tmpfs: newest
// first; ext4: by hash).
TEST_F(InFolder, CaseDuplicatesResolveTheSameOnEveryFileSystem) {
    const char* variants[] = {"OAKMAIN.GNt", "OAKMAIn.GNT", "OakMaiN.gNt",
                              "OakMain.Gnt", "oAKMAIN.GNT", "oakmain.gnt"};
    for (const char* name : variants) file(name);
    const NameCase cases[] = {
        {"OAKMAIN.GNT", "./OAKMAIN.GNt"}, {"oakmain.GNT", "./OAKMAIN.GNt"},
        {"oakmain.gnt", "./oakmain.gnt"}, {"OakMain.Gnt", "./OakMain.Gnt"},
        {"oAKMAIN.GNT", "./oAKMAIN.GNT"},
    };
    for (const NameCase& c : cases) {
        Path path;
        ASSERT_TRUE(resolve(c.name, strlen(c.name), path)) << c.name;
        EXPECT_STREQ(path.text, c.found) << c.name;
    }
}

// Only a variant is there, so the name is compared by its size: what
// lies past its end must not count.
TEST_F(InFolder, ANameEndsAtItsFieldsWidthOrANul) {
    file("ab");
    const struct {
        const char* name;
        size_t width;
    } cases[] = {{"ABCD", 2}, {"AB\0CD", 5}, {"AB\0  ", 5}, {"AB  \0CD", 6}};
    for (const auto& c : cases) {
        Path path;
        EXPECT_TRUE(resolve(c.name, c.width, path)) << c.width;
        EXPECT_STREQ(path.text, "./ab") << c.width;
        const int fd = open_named(c.name, c.width);
        EXPECT_GE(fd, 0) << c.width;
        if (fd >= 0) close(fd);
    }
}

TEST_F(InFolder, ANameTooLongForAPathIsNotFoundRatherThanCut) {
    file("A");
    const std::string name = std::string(PATH_MAX, '/') + "A";
    Path path;
    EXPECT_FALSE(resolve(name.data(), name.size(), path));
}

// Only a slash or a backslash ends a directory part on Linux; DOS keeps
// the colon of its drives (tests/dos/names_test.cpp).
TEST(Names, AColonIsACharacterOfAName) {
    const struct {
        const char* name;
        size_t base;
        size_t stem;
        bool extension;
    } cases[] = {
        {"A:OAKMAIN", 0, 9, false}, {"A:OAKMAIN.GNT", 0, 9, true}, {"dir/A:B.GNT", 4, 3, true},
        {"dir\\a:b", 4, 3, false},  {"X.D:IR", 0, 1, true},
    };
    for (const auto& c : cases) {
        const size_t size = strlen(c.name);
        EXPECT_EQ(base_start(c.name, size), c.base) << c.name;
        EXPECT_EQ(stem_size(c.name, size), c.stem) << c.name;
        EXPECT_EQ(has_extension(c.name, size), c.extension) << c.name;
    }
}

TEST_F(InFolder, AColonInANameIsPartOfTheFileName) {
    file("A:OAKMAIN.GNT");
    file("b:oakmain.gnt");
    Path path;
    ASSERT_TRUE(resolve("A:OAKMAIN.GNT", 13, path));
    EXPECT_STREQ(path.text, "./A:OAKMAIN.GNT");
    ASSERT_TRUE(resolve("B:OAKMAIN.GNT", 13, path));
    EXPECT_STREQ(path.text, "./b:oakmain.gnt");
}

TEST_F(InFolder, OpensTheFileTheRuleFinds) {
    file("zizeraz.cfg");
    const int fd = open_named("ZIZERAZ.CFG  ", 13);
    ASSERT_GE(fd, 0);
    char c = 0;
    EXPECT_EQ(read(fd, &c, 1), 1);
    EXPECT_EQ(c, 'x');
    close(fd);
    EXPECT_EQ(open_named("OTHER.CFG", 9), -1);
}

// Opened by the exact name straight away, a variant only where the exact
// name is not there at all: a dangling link under the exact name is the
// folder's answer, whether its variant sorts before it or after it.
TEST_F(InFolder, OpensTheExactNameBeforeAnyVariant) {
    std::ofstream("EXACT.CFG") << "exact";
    std::ofstream("exact.cfg") << "variant";
    std::ofstream("only.cfg") << "only";
    std::ofstream("lower.cfg") << "lower";
    fs::create_symlink("missing", "LOWER.CFG");
    std::ofstream("UPPER.CFG") << "upper";
    fs::create_symlink("missing", "upper.cfg");
    fs::create_directory("sub");
    std::ofstream("sub/Inner.Cfg") << "inner";
    const struct {
        const char* name;
        const char* content;  // nullptr: not opened
    } cases[] = {
        {"EXACT.CFG", "exact"},      {"exact.cfg", "variant"},      {"Exact.Cfg", "exact"},
        {"ONLY.CFG  ", "only"},      {"LOWER.CFG", nullptr},        {"upper.cfg", nullptr},
        {"sub\\INNER.CFG", "inner"}, {"missing/ONLY.CFG", nullptr},
    };
    for (const auto& c : cases) {
        const int fd = open_named(c.name, strlen(c.name));
        if (c.content == nullptr) {
            EXPECT_EQ(fd, -1) << c.name;
            EXPECT_EQ(errno, ENOENT) << c.name;
            continue;
        }
        ASSERT_GE(fd, 0) << c.name;
        char text[16] = {};
        EXPECT_GT(read(fd, text, sizeof text - 1), 0) << c.name;
        EXPECT_STREQ(text, c.content) << c.name;
        close(fd);
    }
}

struct SearchCase {
    const char* what;
    const char* path;   // nullptr: no PATH
    const char* found;  // nullptr: not found
};

TEST_F(InFolder, FindsTheRunTimeFileInTheFirstPathDirectoryHoldingIt) {
    // No RT lies in the current directory itself, so the result depends on PATH alone. The file
    // dir/RT/inside turns dir/RT into a directory, which must not count as a match.
    file("one/RT");
    file("two/RT");
    file("dir/RT/inside");
    file("lower/rt");
    const std::string too_long = std::string(PATH_MAX, 'd');
    const std::string long_first = too_long + ":two";
    const SearchCase cases[] = {
        {"first of two", "one:two", "one/RT"},
        {"order decides", "two:one", "two/RT"},
        {"empty and missing entries", "::missing::two:", "two/RT"},
        {"a directory of that name", "dir:two", "two/RT"},
        {"a variant when no directory has the exact name", "lower:missing", "lower/rt"},
        {"the exact name in a later directory beats a variant", "lower:two", "two/RT"},
        {"trailing slash kept single", "one/", "one/RT"},
        {"too long: skipped, not cut", long_first.c_str(), "two/RT"},
        {"nowhere", "missing", nullptr},
        {"empty PATH", "", nullptr},
        {"no PATH", nullptr, nullptr},
    };
    for (const SearchCase& c : cases) {
        Path found;
        const bool ok = find_runtime_file("RT", c.path, found);
        EXPECT_EQ(ok, c.found != nullptr) << c.what;
        if (ok && c.found != nullptr) {
            EXPECT_STREQ(found.text, c.found) << c.what;
        }
    }
}

TEST_F(InFolder, TheCurrentDirectoryComesBeforePath) {
    file("RT");
    file("one/RT");
    Path found;
    ASSERT_TRUE(find_runtime_file("RT", "one", found));
    EXPECT_STREQ(found.text, "./RT");
}

TEST_F(InFolder, AVariantInTheCurrentDirectoryGivesWayToTheExactNameOnPath) {
    file("rt");
    file("one/RT");
    Path found;
    ASSERT_TRUE(find_runtime_file("RT", "one", found));
    EXPECT_STREQ(found.text, "one/RT");
    // With no exact RT on PATH, the variant passed over by the call before is now the answer.
    ASSERT_TRUE(find_runtime_file("RT", "missing", found));
    EXPECT_STREQ(found.text, "./rt");
}

// Leaves `folder` older than a timestamp tick, so that its listing, once
// read, can be trusted while the folder stays as it is.
void settle() { usleep(50'000); }

TEST_F(InFolder, AFolderIsReadOnceForItsVariantsWhileItStaysUnchanged) {
    for (int i = 0; i < 200; ++i) file("app/PROG" + std::to_string(i) + ".GNT");
    file("app/lower.gnt");
    settle();
    Path path;
    const size_t before = folders_read();
    EXPECT_TRUE(resolve("app/LOWER.GNT", 13, path));
    EXPECT_STREQ(path.text, "app/lower.gnt");
    EXPECT_TRUE(resolve("app/prog7.gnt", 13, path));
    EXPECT_STREQ(path.text, "app/PROG7.GNT");
    EXPECT_FALSE(resolve("app/NONE.GNT", 12, path));
    EXPECT_FALSE(resolve("app\\none.gnt", 12, path));
    EXPECT_EQ(folders_read() - before, 1u);

    // Exact names never go by what was read: a file made since is found,
    // and so is one made since under a name of another case.
    file("app/NEW.GNT");
    EXPECT_TRUE(resolve("app/NEW.GNT", 11, path));
    EXPECT_STREQ(path.text, "app/NEW.GNT");
    file("app/later.gnt");
    EXPECT_TRUE(resolve("app/LATER.GNT", 13, path));
    EXPECT_STREQ(path.text, "app/later.gnt");
    fs::remove("app/lower.gnt");
    EXPECT_FALSE(resolve("app/LOWER.GNT", 13, path));
}

// A change made within a timestamp tick of a reading leaves the folder's
// times as they were, so a listing read that close to a change is read again
// each time it is needed. Times ahead of the clock stand for such a change
// here, however long the test takes to get to its reads.
TEST_F(InFolder, AFolderReadWithinATickOfAChangeIsReadAgain) {
    file("app/lower.gnt");
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const timespec ahead[2] = {{now.tv_sec + 2, 0}, {now.tv_sec + 2, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "app", ahead, 0), 0);
    Path path;
    const size_t before = folders_read();
    EXPECT_TRUE(resolve("app/LOWER.GNT", 13, path));
    EXPECT_TRUE(resolve("app/LOWER.GNT", 13, path));
    EXPECT_STREQ(path.text, "app/lower.gnt");
    EXPECT_EQ(folders_read() - before, 2u);

    const timespec behind[2] = {{now.tv_sec - 10, 0}, {now.tv_sec - 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "app", behind, 0), 0);
    settle();
    EXPECT_TRUE(resolve("app/LOWER.GNT", 13, path));
    EXPECT_TRUE(resolve("app/LOWER.GNT", 13, path));
    EXPECT_EQ(folders_read() - before, 3u);
}

TEST_F(InFolder, AFolderOfExactNamesIsNeverRead) {
    file("RT");
    file("one/RT");
    file("PROG.GNT");
    Path found;
    const size_t before = folders_read();
    ASSERT_TRUE(find_runtime_file("RT", "missing:one", found));
    ASSERT_TRUE(find_runtime_file("RT", "one", found));
    ASSERT_TRUE(resolve("PROG.GNT", 8, found));
    EXPECT_EQ(folders_read(), before);
}

// The name in capitals is the first variant in byte order: where the folder
// holds it, it is the answer, and the folder is not read for it.
TEST_F(InFolder, AVariantInCapitalsIsFoundWithoutReadingTheFolder) {
    for (int i = 0; i < 50; ++i) file("app/PROG" + std::to_string(i) + ".GNT");
    file("app/BENCHMOD.GNT");
    file("app/BenchMod.Gnt");
    file("app/Other.gnt");
    settle();
    Path path;
    const size_t before = folders_read();
    EXPECT_TRUE(resolve("app/benchmod.gnt", 16, path));
    EXPECT_STREQ(path.text, "app/BENCHMOD.GNT");
    EXPECT_TRUE(resolve("app/prog7.GNT", 13, path));
    EXPECT_STREQ(path.text, "app/PROG7.GNT");
    EXPECT_EQ(folders_read(), before);
    EXPECT_TRUE(resolve("app/other.gnt", 13, path));
    EXPECT_STREQ(path.text, "app/Other.gnt");
    EXPECT_EQ(folders_read() - before, 1u);
}

}  // namespace
}  // namespace coblib
