// The member cache end to end: entries that cannot be trusted are written
// anew, and a run that finds one never loads it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The cache's entries by the member each holds (the end of its name); its
// libraries' indexes and records of their paths aside.
std::map<std::string, fs::path> entries_in(const std::string& cache) {
    std::map<std::string, fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(cache)) {
        const std::string name = entry.path().filename().string();
        const std::string end = name.substr(name.rfind('-') + 1);
        if (name[0] == '.' || name == "CACHEDIR.TAG" || end == "index" || end == "library")
            continue;
        entries[end] = entry.path();
    }
    return entries;
}

struct EntryFault {
    std::string name;
    std::function<void(const fs::path& entry)> damage;
    bool needs_root = false;
};

void rewrite(const fs::path& entry, const std::string& content) {
    fs::permissions(entry, fs::perms::owner_write, fs::perm_options::add);
    std::ofstream(entry, std::ios::binary | std::ios::trunc) << content;
    fs::permissions(entry, fs::perms::owner_write, fs::perm_options::remove);
}

// INITAPP's entry spoilt after a first run: the second run works as the
// first did and leaves the entry as it should be.
TEST(MemberCache, AnEntryNotToTrustIsWrittenAnew) {
    const std::vector<EntryFault> faults = {
        {"truncated", [](const fs::path& e) { rewrite(e, read_file(e).substr(0, 1000)); }},
        {"of another size", [](const fs::path& e) { rewrite(e, read_file(e) + "more"); }},
        {"writable by others",
         [](const fs::path& e) {
             fs::permissions(e, fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::add);
         }},
        {"a FIFO",
         [](const fs::path& e) {
             fs::remove(e);
             ASSERT_EQ(mkfifo(e.c_str(), 0500), 0);
         }},
        {"another user's", [](const fs::path& e) { ASSERT_EQ(chown(e.c_str(), 65534, 65534), 0); },
         true},
    };
    for (const EntryFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        if (fault.needs_root && geteuid() != 0) continue;
        Folder folder, cache;
        lay_out(folder, "SHOW");
        folder.copy(cobol("SHOW"), "SHOW.GNT");
        // Written at once, the library's members would be left out of the cache.
        usleep(50000);
        const std::vector<std::string> env = {"PATH=/nonexistent", "COBLIB_CACHE=" + cache.at("c")};
        const Outcome first = run(LAUNCHER_A, {"a"}, env, folder.path());
        auto entries = entries_in(cache.at("c"));
        ASSERT_EQ(entries.size(), 2u);
        fault.damage(entries.at("INITAPP.GNT"));
        const Outcome second = run(LAUNCHER_A, {"a"}, env, folder.path());
        EXPECT_EQ(second.out, "SHOW got [a] in 01 words\n");
        EXPECT_EQ(second.err, "");
        EXPECT_EQ(second.status, 9);
        EXPECT_EQ(first.out, second.out);
        entries = entries_in(cache.at("c"));
        ASSERT_EQ(entries.size(), 2u);
        const fs::path initapp = entries.at("INITAPP.GNT");
        struct stat info;
        ASSERT_EQ(lstat(initapp.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0500u);
        EXPECT_EQ(info.st_uid, geteuid());
        EXPECT_EQ(read_file(initapp), read_file(INITAPP_GNT));
        EXPECT_EQ(read_file(entries.at("PARMREAD.GNT")), read_file(PARMREAD_GNT));
    }
}

// Old entries go at the first run of a day, and the oldest while the folder
// holds more than its cap; the stamp says when that was last done.
TEST(MemberCache, EntriesUnusedForAMonthOrPastTheCapAreRemoved) {
    Folder folder, cache;
    lay_out(folder, "SHOW");
    folder.copy(cobol("SHOW"), "SHOW.GNT");
    usleep(50000);
    const std::vector<std::string> env = {"PATH=/nonexistent", "COBLIB_CACHE=" + cache.at("c")};
    run(LAUNCHER_A, {"a"}, env, folder.path());
    const auto entries = entries_in(cache.at("c"));
    ASSERT_EQ(entries.size(), 2u);
    const std::string stale = cache.at("c/0-0-0-0.0-0.0-0-0-GONE.GNT");
    const std::string left_behind = cache.at("c/.tmp-1-0");
    const time_t month_ago = time(nullptr) - 31 * 24 * 3600;
    const struct timespec old[2] = {{month_ago, 0}, {month_ago, 0}};
    for (const std::string& path : {stale, left_behind}) {
        std::ofstream(path) << "x";
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    }
    // Cleaned long ago: due again.
    ASSERT_EQ(utimensat(AT_FDCWD, cache.at("c/.cleaned").c_str(), old, 0), 0);
    const Outcome outcome = run(LAUNCHER_A, {"a"}, env, folder.path());
    EXPECT_EQ(outcome.status, 9);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(left_behind));
    EXPECT_EQ(entries_in(cache.at("c")).size(), 2u);

    // Past the folder's cap of 256 MiB, the entries used longest ago go first.
    const std::string big = cache.at("c/0-0-0-0.0-0.0-0-0-BIG.GNT");
    std::ofstream(big) << "x";
    fs::resize_file(big, uintmax_t{300} << 20);
    const time_t days_ago = time(nullptr) - 2 * 24 * 3600;
    const struct timespec older[2] = {{days_ago, 0}, {days_ago, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, big.c_str(), older, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, cache.at("c/.cleaned").c_str(), old, 0), 0);
    EXPECT_EQ(run(LAUNCHER_A, {"a"}, env, folder.path()).status, 9);
    EXPECT_FALSE(fs::exists(big));
    EXPECT_EQ(entries_in(cache.at("c")).size(), 2u);
}

// The clean-up removes only what the cache writes: a folder named by
// mistake (COBLIB_CACHE=$HOME/.cache, or ".") keeps the user's own files,
// however old or big, and their temporaries of another form.
TEST(MemberCache, TheCleanUpLeavesFilesTheCacheDidNotWrite) {
    Folder folder, cache;
    lay_out(folder, "SHOW");
    folder.copy(cobol("SHOW"), "SHOW.GNT");
    usleep(50000);
    ASSERT_EQ(mkdir(cache.at("c").c_str(), 0700), 0);
    const time_t month_ago = time(nullptr) - 40 * 24 * 3600;
    const struct timespec old[2] = {{month_ago, 0}, {month_ago, 0}};
    const std::vector<std::string> users = {"thesis.txt",         ".tmp-notes",
                                            ".tmp-1-0.swp",       "backup.img",
                                            "0-0-0-0.0-0.0-0-0-", "0-0-0-0.0-0.0-0-0-A B"};
    for (const std::string& name : users) std::ofstream(cache.at("c/" + name)) << "mine";
    fs::resize_file(cache.at("c/backup.img"), uintmax_t{300} << 20);
    const std::vector<std::string> ours = {"0-0-0-0.0-0.0-0-0-GONE.GNT", "1-2-3-4.5-6.7-index",
                                           ".tmp-1-0"};
    for (const std::string& name : ours) std::ofstream(cache.at("c/" + name)) << "x";
    for (const std::string& name : users) {
        ASSERT_EQ(utimensat(AT_FDCWD, cache.at("c/" + name).c_str(), old, 0), 0);
    }
    for (const std::string& name : ours) {
        ASSERT_EQ(utimensat(AT_FDCWD, cache.at("c/" + name).c_str(), old, 0), 0);
    }
    const std::vector<std::string> env = {"PATH=/nonexistent", "COBLIB_CACHE=" + cache.at("c")};
    const Outcome outcome = run(LAUNCHER_A, {"a"}, env, folder.path());
    EXPECT_EQ(outcome.out, "SHOW got [a] in 01 words\n");
    EXPECT_EQ(outcome.status, 9);
    for (const std::string& name : users) {
        EXPECT_TRUE(fs::exists(cache.at("c/" + name))) << name;
    }
    EXPECT_EQ(fs::file_size(cache.at("c/backup.img")), uintmax_t{300} << 20);
    EXPECT_EQ(read_file(cache.at("c/thesis.txt")), "mine");
    for (const std::string& name : ours) {
        EXPECT_FALSE(fs::exists(cache.at("c/" + name))) << name;
    }
    // The folder was the user's: it is not marked as a cache.
    EXPECT_FALSE(fs::exists(cache.at("c/CACHEDIR.TAG")));
    EXPECT_EQ(entries_in(cache.at("c")).count("INITAPP.GNT"), 1u);
}

// A folder the cache makes is marked as one, for backup tools; the mark
// stays through the clean-up.
TEST(MemberCache, AFolderTheCacheMakesIsTaggedAsACache) {
    Folder folder, home;
    lay_out(folder, "SHOW");
    folder.copy(cobol("SHOW"), "SHOW.GNT");
    usleep(50000);
    const std::vector<std::string> env = {"PATH=/nonexistent", "HOME=" + home.path(),
                                          "XDG_CACHE_HOME="};
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(run(LAUNCHER_A, {"a"}, env, folder.path()).status, 9);
        const std::string tag = read_file(home.at(".cache/launcher/CACHEDIR.TAG"));
        EXPECT_EQ(tag.substr(0, 43), "Signature: 8a477f597d28d172789f06886806bc55") << tag;
        const time_t month_ago = time(nullptr) - 40 * 24 * 3600;
        const struct timespec old[2] = {{month_ago, 0}, {month_ago, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, home.at(".cache/launcher/CACHEDIR.TAG").c_str(), old, 0), 0);
        ASSERT_EQ(utimensat(AT_FDCWD, home.at(".cache/launcher/.cleaned").c_str(), old, 0), 0);
    }
    EXPECT_FALSE(fs::exists(home.at(".cache/CACHEDIR.TAG")));
}

// The names in the cache ending so.
std::vector<fs::path> named_so(const std::string& cache, const std::string& end) {
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(cache)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= end.size() && name.substr(name.size() - end.size()) == end)
            found.push_back(entry.path());
    }
    return found;
}

// Twenty members of 4 KB, then `last`: a library of enough members for its
// member index to be kept in the cache.
void pack_many(const std::string& library, const Folder& members, const std::string& last) {
    std::vector<std::string> files;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "F" + std::to_string(i) + ".GNT";
        members.write(name, std::string(4096, 'f'));
        files.push_back(members.at(name));
    }
    files.push_back(last);
    pack(library, files);
}

// A folder whose configuration loads such a library, APP.LBR.
void lay_out_big_library(const Folder& folder, const Folder& members) {
    lay_out(folder, "SHOW");
    folder.copy(cobol("SHOW"), "SHOW.GNT");
    folder.write("ZIZERAZ.CFG", config_for("OAK", "SHOW") + "library=APP.LBR\n");
    members.copy(cobol("SHOW"), "SHOW.GNT");
    pack_many(folder.at("APP.LBR"), members, members.at("SHOW.GNT"));
}

// A big library's member index is kept beside its entries and read back by
// later runs instead of its headers; one not to trust is written anew.
TEST(MemberCache, ABigLibrarysMemberIndexIsKeptAndReadBack) {
    Folder folder, members, cache;
    lay_out_big_library(folder, members);
    usleep(50000);
    const std::vector<std::string> env = {"PATH=/nonexistent", "COBLIB_CACHE=" + cache.at("c"),
                                          "COBLIB_TRACE=calls,cache"};
    const std::string library = folder.at("APP.LBR");
    const Outcome first = run(LAUNCHER_A, {"a"}, env, folder.path());
    EXPECT_EQ(first.out, "SHOW got [a] in 01 words\n");
    EXPECT_NE(first.err.find("the index of " + library + " kept"), std::string::npos) << first.err;
    const std::vector<fs::path> indexes = named_so(cache.at("c"), "-index");
    // Only APP.LBR's: the tools library has two members.
    ASSERT_EQ(indexes.size(), 1u);
    const std::string saved = read_file(indexes[0]);
    const std::vector<EntryFault> faults = {
        {"none", [](const fs::path&) {}},
        {"cut", [](const fs::path& e) { rewrite(e, read_file(e).substr(0, 40)); }},
        {"a byte more", [](const fs::path& e) { rewrite(e, read_file(e) + "x"); }},
        {"a member's offset past the end",
         [&](const fs::path& e) {
             std::string bytes = read_file(e);
             // After the path's size and the path: the mark, 3 numbers, then the first entry.
             bytes[2 + library.size() + 20 + 8 + 3] = '\x7f';
             rewrite(e, bytes);
         }},
        {"writable by others",
         [](const fs::path& e) {
             fs::permissions(e, fs::perms::others_write, fs::perm_options::add);
         }},
        {"a FIFO",
         [](const fs::path& e) {
             fs::remove(e);
             ASSERT_EQ(mkfifo(e.c_str(), 0500), 0);
         }},
    };
    for (const EntryFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        fault.damage(indexes[0]);
        const Outcome damaged = run(LAUNCHER_A, {"a"}, env, folder.path());
        EXPECT_EQ(damaged.out, first.out);
        EXPECT_EQ(damaged.status, 9);
        const bool intact = fault.name == "none";
        EXPECT_EQ(damaged.err.find("hit for the index of " + library) != std::string::npos, intact)
            << damaged.err;
        EXPECT_EQ(damaged.err.find("the index of " + library + " kept") != std::string::npos,
                  !intact)
            << damaged.err;
        EXPECT_EQ(read_file(indexes[0]), saved);
    }
}

// Past the cap, the entries of a library changed since they were written
// go before older entries of libraries still as they were.
TEST(MemberCache, ThoseOfALibraryChangedSinceGoFirstPastTheCap) {
    // The library's path is kept in its index, or, for a library of few
    // members, in a record of its own.
    for (const bool many : {true, false}) {
        SCOPED_TRACE(many ? "a library of many members" : "a library of one member");
        Folder folder, members, cache;
        lay_out(folder, "SHOW");
        folder.write("ZIZERAZ.CFG", config_for("OAK", "SHOW") + "library=APP.LBR\n");
        // SHOW started from the library, padded to 2 MiB: its entry is that big.
        const auto pack_show = [&](char pad) {
            members.write("SHOW.GNT", read_file(cobol("SHOW")) + std::string(2 << 20, pad));
            if (many) {
                pack_many(folder.at("APP.LBR"), members, members.at("SHOW.GNT"));
            } else {
                pack(folder.at("APP.LBR"), {members.at("SHOW.GNT")});
            }
            usleep(50000);
        };
        pack_show('f');
        const std::vector<std::string> env = {"PATH=/nonexistent", "COBLIB_CACHE=" + cache.at("c")};
        EXPECT_EQ(run(LAUNCHER_A, {"a"}, env, folder.path()).out, "SHOW got [a] in 01 words\n");
        const std::vector<fs::path> first_entries = named_so(cache.at("c"), "-SHOW.GNT");
        ASSERT_EQ(first_entries.size(), 1u);
        ASSERT_EQ(named_so(cache.at("c"), many ? "-index" : "-library").size(), many ? 1u : 2u);
        // An older entry of a library still as it was fills the cache to 1 MiB under its cap.
        const std::string older = cache.at("c/0-0-0-0.0-0.0-0-0-OLDER.GNT");
        std::ofstream(older) << "x";
        uintmax_t held = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(cache.at("c")))
            held += entry.file_size();
        fs::resize_file(older, (uintmax_t{256} << 20) - (1 << 20) - held + 1);
        const time_t days_ago = time(nullptr) - 2 * 24 * 3600;
        const struct timespec older_times[2] = {{days_ago, 0}, {days_ago, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, older.c_str(), older_times, 0), 0);
        // Rebuilt: a new identity, and a new entry of 2 MiB to write.
        pack_show('g');
        EXPECT_EQ(run(LAUNCHER_A, {"a"}, env, folder.path()).out, "SHOW got [a] in 01 words\n");
        EXPECT_FALSE(fs::exists(first_entries[0]));
        EXPECT_TRUE(fs::exists(older));
        EXPECT_EQ(named_so(cache.at("c"), "-SHOW.GNT").size(), 1u);
        held = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(cache.at("c")))
            held += entry.file_size();
        EXPECT_LE(held, uintmax_t{256} << 20);
    }
}

// A member whose loading CALLs another member of its library (from a
// constructor) is loaded once, from its own entry, both on the run that
// writes the entries and on the one that finds them.
TEST(MemberCache, AMemberThatCallsAnotherWhileItLoadsIsLoadedOnceFromItsEntry) {
    Folder folder, members, cache;
    folder.copy(COBLIB_DLE, "COBLIB.DLE");
    members.copy(FIXTURE_LOADING_CALLS, "INITAPP.GNT");
    members.copy(FIXTURE_MODULE, "SEVEN.GNT");
    pack(folder.at("RURERORO.LBR"), {members.at("INITAPP.GNT"), members.at("SEVEN.GNT")});
    folder.write("ZIZERAZ.CFG", config_for("OAK", "SEVEN"));
    usleep(50000);
    const std::vector<std::string> env = {"PATH=/nonexistent", "COBLIB_CACHE=" + cache.at("c"),
                                          "COBLIB_TRACE=calls,cache"};
    for (const char* run_name : {"writing the entries", "finding them"}) {
        SCOPED_TRACE(run_name);
        const Outcome outcome = run(LAUNCHER_A, {}, env, folder.path());
        size_t said = 0;
        for (size_t at = outcome.out.find("SEVEN ran"); at != std::string::npos;
             at = outcome.out.find("SEVEN ran", at + 1)) {
            ++said;
        }
        EXPECT_EQ(said, 1u) << outcome.out;
        EXPECT_EQ(outcome.err.find("copied out instead"), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("INITAPP.GNT"), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(entries_in(cache.at("c")).size(), 2u);
}

}  // namespace
}  // namespace e2e
