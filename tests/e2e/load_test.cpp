// Many launches at once: each gets its own argument text back with its own
// status, and none leaves a file behind, in its folder or in the temp dir.

#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr int launch_count = 200;

struct Launch {
    const Folder* folder;
    std::vector<std::string> args;
    std::string out;
    int status;
    std::string err = "";
};

// Starts every launch at the same moment, each from a thread of its own.
std::vector<Outcome> launch_all(const std::vector<Launch>& launches, const Folder& temp) {
    std::vector<Outcome> outcomes(launches.size());
    std::latch start(static_cast<std::ptrdiff_t>(launches.size()));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < launches.size(); ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            try {
                outcomes[i] = launch_a(*launches[i].folder, launches[i].args,
                                       {"PATH=/nonexistent", "TMPDIR=" + temp.path()});
            } catch (const std::exception& e) {
                outcomes[i] = Outcome{"", e.what(), -1};
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    return outcomes;
}

void expect_each_as_launched(const std::vector<Launch>& launches,
                             const std::vector<Outcome>& outcomes) {
    for (size_t i = 0; i < launches.size(); ++i) {
        EXPECT_EQ(outcomes[i].out, launches[i].out) << "launch " << i;
        EXPECT_EQ(outcomes[i].err, launches[i].err) << "launch " << i;
        EXPECT_EQ(outcomes[i].status, launches[i].status) << "launch " << i;
    }
}

std::set<std::string> names_in(const std::string& path) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path)) {
        names.insert(fs::relative(entry.path(), path).string());
    }
    return names;
}

// The ZIZERAZ sample as built, without its launcher: OAKMAIN starts for the tag OAK.
void lay_out_sample(const Folder& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(SAMPLE_FOLDER)) {
        const std::string name = entry.path().filename().string();
        if (name != "launcher-a") folder.copy(entry.path().string(), name);
    }
}

std::string oakmain_says(const std::string& text) {
    return "OAKMAIN: initial program for the tag OAK\nCommand line: [" + text + "]\n";
}

TEST(Load, TwoHundredLaunchesInOneFolder) {
    Folder folder;
    Folder temp;
    lay_out_sample(folder);
    const std::set<std::string> laid_out = names_in(folder.path());
    std::vector<Launch> launches;
    for (int i = 0; i < launch_count; ++i) {
        const std::string n = std::to_string(i);
        launches.push_back({&folder, {"run", n}, oakmain_says("run " + n), 0});
    }
    expect_each_as_launched(launches, launch_all(launches, temp));
    EXPECT_EQ(names_in(folder.path()), laid_out);
    EXPECT_TRUE(names_in(temp.path()).empty());
}

// Three kinds of folder, so that members are extracted both for loading and for exec.
TEST(Load, TwoHundredLaunchesInFoldersOfTheirOwn) {
    Folder temp;
    Folder libraries;
    libraries.copy(FIXTURE_PROGRAM, "ZIZERAZ.GNT");
    pack(libraries.at("ZIZERAZ.LBR"), {libraries.at("ZIZERAZ.GNT")});
    pack(libraries.at("RURERORO.LBR"), {INITAPP_GNT, PARMREAD_GNT, cobol("SHOW")});

    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<Launch> launches;
    for (int i = 0; i < launch_count; ++i) {
        const std::string n = std::to_string(i);
        const Folder& folder = *folders.emplace_back(std::make_unique<Folder>());
        switch (i % 3) {
        case 0:
            lay_out_sample(folder);
            launches.push_back({&folder, {"run", n}, oakmain_says("run " + n), 0});
            break;
        case 1:  // SHOW from the tools library, INITAPP's status 4
            folder.copy(COBLIB_DLE, "COBLIB.DLE");
            folder.copy(libraries.at("RURERORO.LBR"), "RURERORO.LBR");
            folder.write("ZIZERAZ.CFG", config_for("OAK", "SHOW"));
            launches.push_back({&folder, {"run", n}, "SHOW got [run " + n + "] in 02 words\n", 9});
            break;
        default:  // an executable from the application library, after the fallback
            folder.copy(COBLIB_DLE, "COBLIB.DLE");
            folder.copy(TOOLS_LIBRARY, "RURERORO.LBR");
            folder.write("ZIZERAZ.CFG", "[ELM]\n");
            folder.copy(libraries.at("ZIZERAZ.LBR"), "ZIZERAZ.LBR");
            launches.push_back({&folder, {"run", n}, "program got 2: [run] [" + n + "]\n", 42,
                                no_section_for("OAK")});
            break;
        }
    }
    std::vector<std::set<std::string>> laid_out;
    for (const auto& folder : folders) laid_out.push_back(names_in(folder->path()));

    expect_each_as_launched(launches, launch_all(launches, temp));
    for (size_t i = 0; i < folders.size(); ++i) {
        EXPECT_EQ(names_in(folders[i]->path()), laid_out[i]) << "folder " << i;
    }
    EXPECT_TRUE(names_in(temp.path()).empty());
}

}  // namespace
}  // namespace e2e
