#include "runtime/posix/search/names.h"
#include "runtime/posix/search/runtime_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace coblib {
namespace {

namespace fs = std::filesystem;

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
        fs::create_directories(fs::path(name).parent_path().empty() ? "." : fs::path(name).parent_path());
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
        const bool found = resolve_file(c.name, strlen(c.name), path);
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
        {"OAKMAIN.GNT", "./OAKMAIN.GNt"},
        {"oakmain.GNT", "./OAKMAIN.GNt"},
        {"oakmain.gnt", "./oakmain.gnt"},
        {"OakMain.Gnt", "./OakMain.Gnt"},
        {"oAKMAIN.GNT", "./oAKMAIN.GNT"},
    };
    for (const NameCase& c : cases) {
        Path path;
        ASSERT_TRUE(resolve_file(c.name, strlen(c.name), path)) << c.name;
        EXPECT_STREQ(path.text, c.found) << c.name;
    }
}

TEST_F(InFolder, ANameEndsAtItsFieldsWidthOrANul) {
    file("AB");
    Path path;
    EXPECT_TRUE(resolve_file("ABCD", 2, path));
    EXPECT_STREQ(path.text, "./AB");
    EXPECT_TRUE(resolve_file("AB\0CD", 5, path));
}

TEST_F(InFolder, ANameTooLongForAPathIsNotFoundRatherThanCut) {
    file("A");
    const std::string name = std::string(PATH_MAX, '/') + "A";
    Path path;
    EXPECT_FALSE(resolve_file(name.data(), name.size(), path));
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
// folder's answer, as for resolve_file.
TEST_F(InFolder, OpensTheExactNameBeforeAnyVariant) {
    std::ofstream("EXACT.CFG") << "exact";
    std::ofstream("exact.cfg") << "variant";
    std::ofstream("only.cfg") << "only";
    std::ofstream("lower.cfg") << "lower";
    fs::create_symlink("missing", "LOWER.CFG");
    fs::create_directory("sub");
    std::ofstream("sub/Inner.Cfg") << "inner";
    const struct {
        const char* name;
        const char* content;  // nullptr: not opened
    } cases[] = {
        {"EXACT.CFG", "exact"},     {"exact.cfg", "variant"}, {"Exact.Cfg", "exact"},
        {"ONLY.CFG  ", "only"},     {"LOWER.CFG", nullptr},   {"sub\\INNER.CFG", "inner"},
        {"missing/ONLY.CFG", nullptr},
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
    const char* path;  // nullptr: no PATH
    const char* found; // nullptr: not found
};

TEST_F(InFolder, FindsTheRunTimeFileInTheFirstPathDirectoryHoldingIt) {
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
    EXPECT_TRUE(resolve_file("app/LOWER.GNT", 13, path));
    EXPECT_STREQ(path.text, "app/lower.gnt");
    EXPECT_TRUE(resolve_file("app/prog7.gnt", 13, path));
    EXPECT_STREQ(path.text, "app/PROG7.GNT");
    EXPECT_FALSE(resolve_file("app/NONE.GNT", 12, path));
    EXPECT_FALSE(resolve_file("app\\none.gnt", 12, path));
    EXPECT_EQ(folders_read() - before, 1u);

    // Exact names never go by what was read: a file made since is found,
    // and so is one made since under a name of another case.
    file("app/NEW.GNT");
    EXPECT_TRUE(resolve_file("app/NEW.GNT", 11, path));
    EXPECT_STREQ(path.text, "app/NEW.GNT");
    file("app/later.gnt");
    EXPECT_TRUE(resolve_file("app/LATER.GNT", 13, path));
    EXPECT_STREQ(path.text, "app/later.gnt");
    fs::remove("app/lower.gnt");
    EXPECT_FALSE(resolve_file("app/LOWER.GNT", 13, path));
}

TEST_F(InFolder, AFolderOfExactNamesIsNeverRead) {
    file("RT");
    file("one/RT");
    file("PROG.GNT");
    Path found;
    const size_t before = folders_read();
    ASSERT_TRUE(find_runtime_file("RT", "missing:one", found));
    ASSERT_TRUE(find_runtime_file("RT", "one", found));
    ASSERT_TRUE(resolve_file("PROG.GNT", 8, found));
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
    EXPECT_TRUE(resolve_file("app/benchmod.gnt", 16, path));
    EXPECT_STREQ(path.text, "app/BENCHMOD.GNT");
    EXPECT_TRUE(resolve_file("app/prog7.GNT", 13, path));
    EXPECT_STREQ(path.text, "app/PROG7.GNT");
    EXPECT_EQ(folders_read(), before);
    EXPECT_TRUE(resolve_file("app/other.gnt", 13, path));
    EXPECT_STREQ(path.text, "app/Other.gnt");
    EXPECT_EQ(folders_read() - before, 1u);
}

}  // namespace
}  // namespace coblib
