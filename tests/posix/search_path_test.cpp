#include "runtime/posix/search/search_path.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/posix/files/paths.h"
#include "runtime/posix/files/trust.h"

namespace coblib {
namespace {

namespace fs = std::filesystem;

// A fresh folder as the current directory, holding:
//   one/A.GNT  one/BOTH.LBR  one/X:Y.GNT  two/b.gnt  two/a.gnt  two/BOTH.LBR
//   three/B.Gnt  three/rureroro.lbr  rel/R.INT
//   data/RURERORO.LBR  data/BOTH.LBR  data/sub/S.GNT
class SearchPath : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "search-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(root_);
        for (const char* file :
             {"one/A.GNT", "one/BOTH.LBR", "one/X:Y.GNT", "two/b.gnt", "two/a.gnt", "two/BOTH.LBR",
              "three/B.Gnt", "three/rureroro.lbr", "rel/R.INT", "data/RURERORO.LBR",
              "data/BOTH.LBR", "data/sub/S.GNT"}) {
            fs::create_directories(fs::path(file).parent_path());
            std::ofstream(file) << "x";
        }
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(root_);
    }
    std::string at(const std::string& name) const { return (root_ / name).string(); }

    fs::path root_;
    fs::path previous_;
};

// The exact name in every folder, then a variant in every folder, as the
// program search asks.
bool find_in_folders(const char* name, size_t width, const char* folders, const char* data_folder,
                     Path& path) {
    return coblib::find_in_folders(name, width, folders, data_folder, path, Match::exact) ||
           coblib::find_in_folders(name, width, folders, data_folder, path, Match::variant);
}

TEST_F(SearchPath, LooksInEachFolderInTurnThenInTheDataFolder) {
    const std::string one = at("one"), two = at("two"), three = at("three"), data = at("data");
    const std::string too_long = "/" + std::string(PATH_MAX - 6, 'x');
    std::string backslashed = one;
    backslashed[backslashed.rfind('/')] = '\\';
    struct Case {
        const char* what;
        std::string name;
        std::string folders;
        const char* data_folder;  // nullptr: none
        const char* found;        // relative to the root; nullptr: not found
    };
    const Case cases[] = {
        {"first folder", "A.GNT", one + ":" + two, nullptr, "one/A.GNT"},
        {"second folder, any case", "B.GNT", one + ":" + two, nullptr, "two/b.gnt"},
        {"first folder holding it decides", "BOTH.LBR", two + ":" + one, "data", "two/BOTH.LBR"},
        {"data folder last", "BOTH.LBR", one, "data", "one/BOTH.LBR"},
        {"data folder when no folder holds it", "RURERORO.LBR", one + ":" + two, "data",
         "data/RURERORO.LBR"},
        {"data folder only", "rureroro.lbr", "", "data", "data/RURERORO.LBR"},
        {"an exact name in a later folder beats a variant", "A.GNT", two + ":" + one, nullptr,
         "one/A.GNT"},
        {"an exact name in the data folder beats a variant", "RURERORO.LBR", three, "data",
         "data/RURERORO.LBR"},
        {"variants in folder order", "B.GNT", three + ":" + two, nullptr, "three/B.Gnt"},
        {"variants in folder order, the other way", "B.GNT", two + ":" + three, nullptr,
         "two/b.gnt"},
        {"a variant before the data folder's", "Rureroro.Lbr", three, "data", "three/rureroro.lbr"},
        {"empty entries skipped", "B.GNT", "::" + one + "::" + two + ":", nullptr, "two/b.gnt"},
        {"missing folders skipped", "A.GNT", at("none") + ":/nonexistent:" + one, nullptr,
         "one/A.GNT"},
        {"entry with a slash at its end", "A.GNT", one + "/", nullptr, "one/A.GNT"},
        {"a backslash in an entry separates", "A.GNT", backslashed, nullptr, "one/A.GNT"},
        {"relative entry, from the current directory", "R.INT", "rel", nullptr, "rel/R.INT"},
        {"folder too long for a path skipped, never cut", "A.GNT", too_long + ":" + one, nullptr,
         "one/A.GNT"},
        {"trailing blanks end the name", "A.GNT   ", one, nullptr, "one/A.GNT"},
        {"a name with a directory part is not searched", "sub/S.GNT", "", "data", nullptr},
        {"nor one with a backslash", "sub\\S.GNT", "", "data", nullptr},
        {"a colon is part of a bare name", "X:Y.GNT", one, nullptr, "one/X:Y.GNT"},
        {"and so in a variant", "x:y.gnt", two + ":" + one, nullptr, "one/X:Y.GNT"},
        {"nowhere", "NONE.GNT", one + ":" + two, "data", nullptr},
        {"blank name", "   ", one, "data", nullptr},
    };
    for (const Case& c : cases) {
        const std::string data_folder = c.data_folder == nullptr ? "" : at(c.data_folder);
        Path path;
        const bool found =
            find_in_folders(c.name.data(), c.name.size(), c.folders.c_str(),
                            c.data_folder == nullptr ? nullptr : data_folder.c_str(), path);
        ASSERT_EQ(found, c.found != nullptr) << c.what;
        if (found) {
            EXPECT_EQ(fs::canonical(path.text), fs::canonical(at(c.found))) << c.what;
        }
    }
}

TEST_F(SearchPath, TheCurrentDirectoryFirstThenTheSearchPathExactNamesFirst) {
    std::ofstream("c.gnt") << "x";
    std::ofstream("D.GNT") << "x";
    std::ofstream("one/C.GNT") << "x";
    std::ofstream("one/d.gnt") << "x";
    const char* saved = getenv("COB_LIBRARY_PATH");
    const std::string previous = saved == nullptr ? "" : saved;
    setenv("COB_LIBRARY_PATH", at("one").c_str(), 1);
    struct Case {
        const char* name;
        const char* found;  // relative to the root; nullptr: not found
    };
    const Case cases[] = {
        {"C.GNT", "one/C.GNT"}, {"c.gnt", "c.gnt"},     {"D.GNT", "D.GNT"},
        {"d.gnt", "one/d.gnt"}, {"A.GNT", "one/A.GNT"}, {"a.gnt", "one/A.GNT"},
        {"NONE.GNT", nullptr},
    };
    for (const Case& c : cases) {
        Path path;
        const bool found = find_here_or_on_search_path(c.name, strlen(c.name), path);
        EXPECT_EQ(found, c.found != nullptr) << c.name;
        if (found && c.found != nullptr) {
            EXPECT_EQ(fs::canonical(path.text), fs::canonical(at(c.found))) << c.name;
        }
    }
    if (saved == nullptr) {
        unsetenv("COB_LIBRARY_PATH");
    } else {
        setenv("COB_LIBRARY_PATH", previous.c_str(), 1);
    }
}

TEST_F(SearchPath, NoFoldersAndNoDataFolderFindNothing) {
    Path path;
    EXPECT_FALSE(find_in_folders("A.GNT", 5, nullptr, nullptr, path));
}

TEST_F(SearchPath, TheDataFolderIsTakenFromWhereTheRunTimeReallyIs) {
    fs::create_directories("prefix/bin");
    std::ofstream("prefix/bin/COBLIB.DLE") << "x";
    fs::create_directories("elsewhere");
    fs::create_symlink(at("prefix/bin/COBLIB.DLE"), "elsewhere/COBLIB.DLE");
    Path folder;
    ASSERT_TRUE(data_folder_of("elsewhere/COBLIB.DLE", "../share/launcher", folder));
    EXPECT_EQ(std::string(folder.text),
              fs::canonical(at("prefix/bin")).string() + "/../share/launcher");
    EXPECT_FALSE(data_folder_of("missing/COBLIB.DLE", "../share/launcher", folder));
    const std::string too_long(PATH_MAX, 'x');
    EXPECT_FALSE(data_folder_of("prefix/bin/COBLIB.DLE", too_long.c_str(), folder));
}

// A file a taker passes over is as if it were not there: the search goes
// on to the next folder, and to the data folder, with the exact name first.
TEST_F(SearchPath, AFilePassedOverLeavesTheSearchToTheFoldersAfterIt) {
    struct Refusing {
        std::vector<std::string> refused;
        std::vector<std::string> asked;
    };
    Refusing refusing{{"one/BOTH.LBR"}, {}};
    const Taker with{[](void* context, const char* path) {
                         auto& r = *static_cast<Refusing*>(context);
                         r.asked.push_back(path);
                         for (const std::string& refused : r.refused) {
                             if (refused == path) return false;
                         }
                         return true;
                     },
                     &refusing};
    Path path;
    ASSERT_TRUE(find_in_folders("BOTH.LBR", 8, "one:two", "data", path, Match::exact, &with));
    EXPECT_EQ(std::string(path.text), "two/BOTH.LBR");
    refusing = {{"one/BOTH.LBR", "two/BOTH.LBR"}, {}};
    ASSERT_TRUE(find_in_folders("BOTH.LBR", 8, "one:two", "data", path, Match::exact, &with));
    EXPECT_EQ(std::string(path.text), "data/BOTH.LBR");
    refusing = {{"data/BOTH.LBR", "one/BOTH.LBR", "two/BOTH.LBR"}, {}};
    EXPECT_FALSE(find_in_folders("BOTH.LBR", 8, "one:two", "data", path, Match::exact, &with));
    EXPECT_EQ(refusing.asked,
              (std::vector<std::string>{"one/BOTH.LBR", "two/BOTH.LBR", "data/BOTH.LBR"}));
}

// A real path checked folder by folder: a link that has taken a folder's
// place since is not followed to the folder it names, which could change.
TEST_F(SearchPath, AFolderAboveThatIsALinkNowIsNotTrusted) {
    fs::create_directories("real/inner");
    fs::create_symlink(at("real"), "link");
    Distrust why;
    const std::string real = fs::canonical(at("real")).string();
    EXPECT_TRUE(trusted_folders_above((real + "/inner/FILE").c_str(), why)) << why.text;
    const std::string linked = fs::canonical(root_).string() + "/link";
    EXPECT_FALSE(trusted_folders_above((linked + "/inner/FILE").c_str(), why));
    EXPECT_EQ(std::string(why.text), linked + " is no longer a folder");
}

// Every entry of a colon list comes in order, empty ones too (the callers
// decide what an empty entry means), and the walk ends at the first true.
TEST(ListEntries, EachInOrderEmptyOnesIncluded) {
    const struct {
        const char* list;
        const char* entries;
    } cases[] = {
        {nullptr, ""},        {"", "[]"},         {"a", "[a]"},     {"a:b", "[a][b]"},
        {"a::b", "[a][][b]"}, {":a:", "[][a][]"}, {"::", "[][][]"}, {"/x y:z", "[/x y][z]"},
    };
    for (const auto& c : cases) {
        std::string seen;
        const bool stopped = each_list_entry(c.list, [&](const char* entry, size_t size) {
            seen += "[" + std::string(entry, size) + "]";
            return false;
        });
        EXPECT_FALSE(stopped);
        EXPECT_EQ(seen, c.entries) << (c.list == nullptr ? "(null)" : c.list);
    }
    std::string seen;
    EXPECT_TRUE(each_list_entry("a:stop:b", [&](const char* entry, size_t size) {
        seen += std::string(entry, size) + ";";
        return std::string(entry, size) == "stop";
    }));
    EXPECT_EQ(seen, "a;stop;");
}

// A path is made whole or not at all: what would not fit leaves the room
// as it was, never cut, and the last byte of the room is kept for the NUL.
TEST(PathJoins, WholeOrNotAtAll) {
    Path path;
    EXPECT_EQ(folder_prefix(path, "one", 3, 4), 4u);
    EXPECT_TRUE(put_after(path, 4, "A.GNTxx", 5));
    EXPECT_STREQ(path.text, "one/A.GNT");
    EXPECT_EQ(folder_prefix(path, "/", 1, 0), 1u);
    EXPECT_EQ(folder_prefix(path, "a\\", 2, 0), 3u);
    EXPECT_EQ(std::string(path.text, 3), "a\\/");
    EXPECT_TRUE(joined(path, "/home", "/.cache"));
    EXPECT_TRUE(appended(path, "/launcher"));
    EXPECT_STREQ(path.text, "/home/.cache/launcher");
    EXPECT_TRUE(joined(path, "/lib/x/COBLIB.DLE", 7, "data", 4));
    EXPECT_STREQ(path.text, "/lib/x/data");

    const std::string fills(PATH_MAX - 1, 'f');
    EXPECT_TRUE(joined(path, fills.data(), fills.size() - 1, "g", 1));
    EXPECT_EQ(strlen(path.text), fills.size());
    strcpy(path.text, "kept");
    EXPECT_FALSE(joined(path, fills.data(), fills.size(), "g", 1));
    EXPECT_FALSE(put_after(path, 4, fills.data(), fills.size() - 3));
    EXPECT_FALSE(appended(path, fills.c_str()));
    EXPECT_EQ(folder_prefix(path, fills.data(), fills.size(), 0), 0u);
    EXPECT_EQ(folder_prefix(path, "one", 3, PATH_MAX - 4), 0u);
    EXPECT_STREQ(path.text, "kept");
}

}  // namespace
}  // namespace coblib
