// Many launches at once: each gets its own argument text back with its own
// status, and none leaves a file behind, in its folder or in the temp dir.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <latch>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/e2e/e2e_support.h"
#include "tests/support/ar.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr int launch_count = 200;

struct Launch {
    const Folder* folder;
    std::vector<std::string> args;
    std::string out;
    int status;
    std::string err{};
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

// The sample with no program for its tag and no ZIZERAZ.INT: what starts
// is the ZIZERAZ.GNT of the ZIZERAZ.LBR each case writes.
void lay_out_library_start(const Folder& folder) {
    lay_out_sample(folder);
    folder.write("ZIZERAZ.CFG", "[ELM]\n");
    fs::remove(folder.at("ZIZERAZ.INT"));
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
            launches.push_back({&folder, {"run", n}, "program got 2: [run] [" + n + "]\n", 42});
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

namespace e2e {
namespace {

// What the sample's fallback, ZIZERAZ.GNT from ZIZERAZ.LBR, says when the lookup fails.
std::string fallback_says(const std::string& text) {
    return "ZIZERAZ: fallback from the library ZIZERAZ.LBR\nCommand line: [" + text + "]\n";
}

// Started, fallen back to the report (the library load's value or 1), or no
// run-time: anything else is a signal or a hang ended by the harness.
bool ends_cleanly(const Outcome& outcome) {
    return outcome.status == 0 || outcome.status == 1 || outcome.status == 4 ||
           outcome.status == failed_call;
}

// Files changed while launches run: each launch ends by its program or by a
// refusal the run-time names, never by a signal and never with a hang (each
// run is ended after E2E_TIMEOUT seconds, 10 here), and what starts is only
// ever the program asked for.
class WhileFilesChange : public testing::Test {
protected:
    void SetUp() override { setenv("E2E_TIMEOUT", "10", 1); }
    void TearDown() override { unsetenv("E2E_TIMEOUT"); }

    // Runs `count` launches in `folder`, eight at a time, while `change` runs
    // over and over on a thread of its own.
    std::vector<Outcome> launch_while(const Folder& folder, int count,
                                      const std::function<void()>& change) {
        std::atomic<bool> done{false};
        std::thread changer([&] {
            while (!done) change();
        });
        std::vector<Outcome> outcomes(static_cast<size_t>(count));
        std::atomic<int> next{0};
        std::vector<std::thread> launchers;
        for (int t = 0; t < 8; ++t) {
            launchers.emplace_back([&] {
                for (int i = next++; i < count; i = next++) {
                    outcomes[static_cast<size_t>(i)] = launch_a(folder, {"x"});
                }
            });
        }
        for (std::thread& launcher : launchers) launcher.join();
        done = true;
        changer.join();
        return outcomes;
    }
};

// As `cat FILE > NAME` does: cut to nothing, then written again.
void rewrite_in_place(const std::string& path, const std::string& content) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return;
    if (write(fd, content.data(), content.size()) < 0) {
    }
    close(fd);
}

TEST_F(WhileFilesChange, LibraryAndConfigurationRewrittenInPlace) {
    Folder folder;
    lay_out_sample(folder);
    const std::string library = read_file(folder.at("RURERORO.LBR"));
    const std::string config = read_file(folder.at("ZIZERAZ.CFG"));
    const auto outcomes = launch_while(folder, 400, [&] {
        rewrite_in_place(folder.at("RURERORO.LBR"), library);
        rewrite_in_place(folder.at("ZIZERAZ.CFG"), config);
    });
    for (size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_TRUE(ends_cleanly(outcomes[i]))
            << "launch " << i << ": " << outcomes[i].status << " " << outcomes[i].err;
        if (outcomes[i].status == 0) {
            EXPECT_TRUE(outcomes[i].out == oakmain_says("x") ||
                        outcomes[i].out == fallback_says("x"))
                << "launch " << i << ": " << outcomes[i].out;
        }
    }
}

// A library of megabytes rewritten in place: never a signal, and what starts
// is ZIZERAZ.GNT.
TEST_F(WhileFilesChange, LargeLibraryRewrittenInPlace) {
    using testing_support::ar::magic;
    using testing_support::ar::member;
    Folder folder;
    lay_out_library_start(folder);
    const std::string library = magic + member("PADDING.DAT/", std::string(2 << 20, 'p')) +
                                member("ZIZERAZ.GNT/", "#!/bin/sh\necho zizeraz\n");
    folder.write("ZIZERAZ.LBR", library);
    const auto outcomes =
        launch_while(folder, 300, [&] { rewrite_in_place(folder.at("ZIZERAZ.LBR"), library); });
    for (size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_TRUE(ends_cleanly(outcomes[i]))
            << "launch " << i << ": " << outcomes[i].status << " " << outcomes[i].err;
        if (outcomes[i].status == 0) {
            EXPECT_EQ(outcomes[i].out, "zizeraz\n") << "launch " << i;
        }
    }
}

// Two members of one size swapped in the library: ZIZERAZ.GNT is ever only itself.
TEST_F(WhileFilesChange, LibraryMembersSwappedAtTheSameSize) {
    using testing_support::ar::magic;
    using testing_support::ar::member;
    Folder folder;
    lay_out_library_start(folder);
    const std::string own = member("ZIZERAZ.GNT/", "#!/bin/sh\necho zizeraz\n");
    const std::string other = member("ZZOTHERS.GNT/", "#!/bin/sh\necho zzother\n");
    const std::string first = magic + own + other, second = magic + other + own;
    folder.write("ZIZERAZ.LBR", first);
    bool flip = false;
    const auto outcomes = launch_while(folder, 1000, [&] {
        rewrite_in_place(folder.at("ZIZERAZ.LBR"), (flip = !flip) ? second : first);
    });
    for (size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_TRUE(ends_cleanly(outcomes[i]))
            << "launch " << i << ": " << outcomes[i].status << " " << outcomes[i].err;
        EXPECT_EQ(outcomes[i].out.find("zzother"), std::string::npos) << "launch " << i;
    }
}

// A library deployed by rename while launches run, as `cp new .tmp && mv
// -f .tmp LIB` does: none is refused, each runs one version or the other,
// and once the renames stop, the last version is what runs.
TEST_F(WhileFilesChange, LibraryReplacedByRename) {
    using testing_support::ar::magic;
    using testing_support::ar::member;
    Folder folder;
    lay_out_library_start(folder);
    // Many members: the table takes a while to read, and a rename comes meanwhile.
    std::string fillers;
    for (int i = 0; i < 2000; ++i) fillers += member("F" + std::to_string(i) + ".DAT/", "f");
    auto version = [&](const std::string& says) {
        return magic + fillers + member("ZIZERAZ.GNT/", "#!/bin/sh\necho " + says + "\n");
    };
    folder.write("ZIZERAZ.LBR", version("one"));
    bool flip = false;
    const auto outcomes = launch_while(folder, 400, [&] {
        folder.write(".tmp", version((flip = !flip) ? "two" : "three"));
        // Past the clock's tick: unlinking the old file changes its ctime.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        rename(folder.at(".tmp").c_str(), folder.at("ZIZERAZ.LBR").c_str());
    });
    for (size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_EQ(outcomes[i].status, 0) << "launch " << i << ": " << outcomes[i].err;
        EXPECT_EQ(outcomes[i].err, "") << "launch " << i;
        EXPECT_TRUE(outcomes[i].out == "one\n" || outcomes[i].out == "two\n" ||
                    outcomes[i].out == "three\n")
            << "launch " << i << ": " << outcomes[i].out;
    }
    folder.write(".tmp", version("four"));
    rename(folder.at(".tmp").c_str(), folder.at("ZIZERAZ.LBR").c_str());
    EXPECT_EQ(launch_a(folder, {"x"}).out, "four\n");
}

// A program file and the run-time swapped for a FIFO by rename: a launch
// finds one or the other, and a FIFO is refused without waiting for a writer.
TEST_F(WhileFilesChange, ProgramAndRunTimeSwappedForAFifo) {
    Folder folder;
    lay_out_sample(folder);
    const std::string program = read_file(folder.at("OAKMAIN.GNT"));
    const std::string runtime = read_file(folder.at("COBLIB.DLE"));
    auto swap = [&](const std::string& name, const std::string& content) {
        mkfifo(folder.at("fifo").c_str(), 0644);
        rename(folder.at("fifo").c_str(), folder.at(name).c_str());
        folder.write("real", content, true);
        rename(folder.at("real").c_str(), folder.at(name).c_str());
    };
    const auto outcomes = launch_while(folder, 1000, [&] {
        swap("OAKMAIN.GNT", program);
        swap("COBLIB.DLE", runtime);
    });
    for (size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_TRUE(ends_cleanly(outcomes[i]))
            << "launch " << i << ": " << outcomes[i].status << " " << outcomes[i].err;
        if (outcomes[i].status == 0) {
            EXPECT_TRUE(outcomes[i].out == oakmain_says("x") ||
                        outcomes[i].out == fallback_says("x"))
                << "launch " << i << ": " << outcomes[i].out;
        }
    }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

struct Signalled {
    int finished = 0;    // ended as if no signal had come
    int terminated = 0;  // ended by the signal, or by libcob's handler for it
    int aborted = 0;     // SIGABRT: a handler freed what was half freed
    int hung = 0;        // ended by the harness's deadline
    std::vector<std::string> other;
};

// `count` runs of `binary`, each sent SIGTERM at a random moment of its
// first 5 ms, 16 at a time; every run must end within 5 s.
Signalled signalled_runs(const std::string& binary, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const Folder& folder, int count) {
    std::random_device seed;
    std::vector<Outcome> outcomes(static_cast<size_t>(count));
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(seed() + static_cast<unsigned>(t));
            std::uniform_int_distribution<int> moment(0, 5000);
            for (int i = next++; i < count; i = next++) {
                outcomes[static_cast<size_t>(i)] =
                    run(binary, args, env, folder.path(),
                        Interrupt{SIGTERM, std::chrono::microseconds(moment(random))});
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    Signalled seen;
    for (const Outcome& outcome : outcomes) {
        if (outcome.status == 128 + SIGKILL) {
            ++seen.hung;
        } else if (outcome.status == 128 + SIGABRT) {
            ++seen.aborted;
        } else if (outcome.status == 128 + SIGTERM || outcome.status == SIGTERM) {
            ++seen.terminated;
        } else if (outcome.status == 0) {
            ++seen.finished;
        } else {
            seen.other.push_back(std::to_string(outcome.status) + " " + outcome.err);
        }
    }
    return seen;
}

// A termination signal early in a launch ends it, whatever the run-time was
// doing: never a hang, never a temporary file left, and an abort (libcob's
// handler freeing what the program was freeing) no more often than the same
// program under cobcrun, the reference run in the same test.
TEST(Load, SigtermAtRandomEarlyMomentsEndsEveryLaunch) {
    setenv("E2E_TIMEOUT", "5", 1);
    Folder folder;
    Folder temp;
    lay_out_sample(folder);
    folder.copy(folder.at("OAKMAIN.GNT"), "OAKMAIN.so");
    const std::vector<std::string> env = {"PATH=/nonexistent", "TMPDIR=" + temp.path(),
                                          "COB_LIBRARY_PATH=" + folder.path()};
    const Signalled ours = signalled_runs(LAUNCHER_A, {"x"}, env, folder, 200);
    const Signalled reference = signalled_runs(COBCRUN, {"OAKMAIN", "x"}, env, folder, 200);
    unsetenv("E2E_TIMEOUT");
    EXPECT_EQ(ours.hung, 0);
    EXPECT_TRUE(ours.other.empty()) << ours.other.front();
    EXPECT_LE(ours.aborted, std::max(reference.aborted, 1))
        << "cobcrun aborted " << reference.aborted << " times";
    // Some signals come while the run-time is at work (a sanitized build
    // takes longer than 5 ms to finish any).
    EXPECT_GT(ours.terminated, 0);
    EXPECT_TRUE(names_in(temp.path()).empty());
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

constexpr int module_count = 2000;

// Modules M0001.GNT to Mnnnn.GNT in `folder`, each one object linked under
// another entry name, made `threads` at a time.
std::vector<std::string> make_modules(const Folder& folder, int count) {
    folder.write("entry.c", "int program_entry(void) { return 0; }\n");
    const Outcome compiled =
        run(CXX_COMPILER, {"-x", "c", "-O2", "-fPIC", "-c", "entry.c", "-o", "entry.o"},
            {"PATH=/usr/bin:/bin"}, folder.path());
    if (compiled.status != 0) throw std::runtime_error("cannot compile: " + compiled.err);
    std::vector<std::string> names(static_cast<size_t>(count));
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> linkers;
    for (int t = 0; t < 8; ++t) {
        linkers.emplace_back([&] {
            for (int i = next++; i < count; i = next++) {
                char name[16];
                snprintf(name, sizeof name, "M%04d", i + 1);
                names[static_cast<size_t>(i)] = std::string(name) + ".GNT";
                const Outcome linked =
                    run(CXX_COMPILER,
                        {"-shared", "-nostdlib", "-o", names[static_cast<size_t>(i)], "entry.o",
                         "-Wl,--defsym=" + std::string(name) + "=program_entry"},
                        {"PATH=/usr/bin:/bin"}, folder.path());
                if (linked.status != 0) ++failed;
            }
        });
    }
    for (std::thread& linker : linkers) linker.join();
    if (failed > 0) throw std::runtime_error("cannot link the modules");
    return names;
}

// A program that calls two thousand modules under the usual limit of 1,024
// descriptors: each loads, and the process holds no descriptor for them.
TEST(Descriptors, TwoThousandModulesUnderALimitOf1024) {
    Folder modules;
    const std::vector<std::string> names = make_modules(modules, module_count);
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(modules.at(name));
    const struct {
        const char* name;
        bool in_library;
        bool cached;
    } cases[] = {{"program files", false, false},
                 {"library members, from the member cache", true, true},
                 {"library members, from anonymous files", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder, cache;
        lay_out(folder, "MANYCALL");
        folder.copy(FIXTURE_MANY_CALLS, "MANYCALL.GNT");
        std::vector<std::string> env = {"PATH=/nonexistent",
                                        "CALLS=" + std::to_string(module_count),
                                        "COBLIB_CACHE=" + (c.cached ? cache.at("c") : "off")};
        if (c.in_library) {
            // The fallback loads the application library and starts its ZIZERAZ.GNT.
            folder.write("ZIZERAZ.CFG", "[ELM]\n");
            folder.copy(FIXTURE_MANY_CALLS, "ZIZERAZ.GNT");
            std::vector<std::string> members = paths;
            members.push_back(folder.at("ZIZERAZ.GNT"));
            pack(folder.at("ZIZERAZ.LBR"), members);
            fs::remove(folder.at("ZIZERAZ.GNT"));
            // Written at once, the library's members would not go into the cache.
            if (c.cached) usleep(50000);
        } else {
            for (const std::string& name : names) {
                fs::create_hard_link(modules.at(name), folder.at(name));
            }
        }
        const Outcome outcome =
            run("/bin/sh", {"-c", "ulimit -n 1024 && exec \"$0\"", LAUNCHER_A}, env, folder.path());
        EXPECT_EQ(outcome.out, "found 2000 of 2000, under 64 descriptors, can open its files\n");
        EXPECT_EQ(outcome.err.substr(0, 2000), "");
        EXPECT_EQ(outcome.status, 0);
        if (c.cached) {
            // The members, the fallback's ZIZERAZ.GNT, INITAPP and PARMREAD, the
            // library's member index, the tools library's record of its path,
            // the clean-up's stamp and the folder's tag.
            EXPECT_EQ(
                std::distance(fs::directory_iterator(cache.at("c")), fs::directory_iterator()),
                module_count + 7);
        }
    }
}

// Hundreds of modules loaded, each is found again by its name, in another
// case or with its extension, and it is the one loaded for it, not another
// module nor a second copy.
TEST(LoadedModules, EachOfHundredsIsFoundAgainByItsName) {
    constexpr int count = 300;
    Folder folder;
    lay_out(folder, "MANYCALL");
    folder.copy(FIXTURE_MANY_CALLS, "MANYCALL.GNT");
    make_modules(folder, count);
    const std::string real = fs::canonical(folder.path()).string();
    for (const char* again : {"M%04d", "m%04d", "m%04d.gnt"}) {
        SCOPED_TRACE(again);
        const Outcome outcome =
            launch_a(folder, {},
                     {"PATH=/nonexistent", "CALLS=" + std::to_string(count),
                      std::string("AGAIN=") + again, "COBLIB_TRACE=calls", "COBLIB_CACHE=off"});
        EXPECT_EQ(outcome.out, "found 600 of 600, under 64 descriptors, can open its files\n");
        std::istringstream lines(outcome.err);
        int loaded = 0, found_again = 0;
        for (std::string line; std::getline(lines, line);) {
            int number = 0;
            char name[24] = {};
            if (sscanf(line.c_str(), "coblib: call \"%23[^\"]\": ", name) != 1 ||
                sscanf(name + 1, "%d", &number) != 1 || number < 1 || number > count) {
                continue;
            }
            char file[16];
            snprintf(file, sizeof file, "/M%04d.GNT", number);
            const std::string said = line.substr(line.find("\": ") + 3);
            if (said == "file " + real + file) {
                ++loaded;
            } else if (said == "loaded already, " + real + file) {
                ++found_again;
            } else {
                ADD_FAILURE() << line;
            }
        }
        EXPECT_EQ(loaded, count);
        EXPECT_EQ(found_again, count);
        EXPECT_EQ(outcome.status, 0);
    }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A library replaced while a run holds it loaded, as a deployment does it:
// the members called afterwards are found, from the library as loaded or
// from the new one, never refused.
TEST(Descriptors, LibraryReplacedWhileLoaded) {
    Folder modules;
    const std::vector<std::string> names = make_modules(modules, 3);
    std::vector<std::string> members;
    for (const std::string& name : names) members.push_back(modules.at(name));
    modules.copy(FIXTURE_MANY_CALLS, "ZIZERAZ.GNT");
    members.push_back(modules.at("ZIZERAZ.GNT"));
    const struct {
        const char* name;
        const char* command;
    } cases[] = {
        {"renamed over", "cp NEW.LBR .tmp && mv -f .tmp ZIZERAZ.LBR"},
        {"touched", "touch ZIZERAZ.LBR"},
        {"rewritten in place", "cat NEW.LBR > ZIZERAZ.LBR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        lay_out(folder, "ZIZERAZ");
        folder.write("ZIZERAZ.CFG", "[ELM]\n");
        pack(folder.at("ZIZERAZ.LBR"), members);
        // The same members in another order: every offset differs.
        std::vector<std::string> reversed(members.rbegin(), members.rend());
        pack(folder.at("NEW.LBR"), reversed);
        const Outcome outcome = launch_a(
            folder, {}, {"PATH=/usr/bin:/bin", "CALLS=3", std::string("RUN_FIRST=") + c.command});
        EXPECT_EQ(outcome.out, "found 3 of 3, under 64 descriptors, can open its files\n");
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.status, 0);
    }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

std::set<std::string> cache_names(const std::string& cache) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(cache)) {
        const std::string name = entry.path().filename().string();
        names.insert(name[0] == '.' ? name : name.substr(name.rfind('-') + 1));
    }
    return names;
}

// Two hundred first launches at once, with an empty cache: one entry per
// member in the end, whoever wrote it, and no temporary file.
TEST(MemberCache, TwoHundredFirstLaunchesAtOnce) {
    Folder folder, cache;
    lay_out_sample(folder);
    usleep(50000);
    std::vector<Outcome> outcomes(launch_count);
    std::latch start(launch_count);
    std::vector<std::thread> threads;
    for (int i = 0; i < launch_count; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            outcomes[static_cast<size_t>(i)] =
                launch_a(folder, {"run"}, {"PATH=/nonexistent", "COBLIB_CACHE=" + cache.at("c")});
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_EQ(outcomes[i].out, oakmain_says("run")) << "launch " << i;
        EXPECT_EQ(outcomes[i].err, "") << "launch " << i;
    }
    EXPECT_EQ(cache_names(cache.at("c")),
              (std::set<std::string>{".cleaned", "CACHEDIR.TAG", "INITAPP.GNT", "PARMREAD.GNT",
                                     "library"}));
}

// A library rewritten in place at the same size keeps its size, and, within
// one tick of the clock that stamps files, its times: a run after the
// rewrite must still get the new member, never the entry of the old.
TEST(MemberCache, LibraryRewrittenInPlaceWithinOneTick) {
    using testing_support::ar::magic;
    using testing_support::ar::member;
    Folder folder, cache;
    lay_out_library_start(folder);
    const std::vector<std::string> env = {"PATH=/nonexistent", "COBLIB_CACHE=" + cache.at("c")};
    for (int round = 0; round < 30; ++round) {
        for (const char* says : {"AAAA", "BBBB"}) {
            rewrite_in_place(
                folder.at("ZIZERAZ.LBR"),
                magic + member("ZIZERAZ.GNT/", std::string("#!/bin/sh\necho ") + says + "\n"));
            const Outcome outcome = launch_a(folder, {"x"}, env);
            ASSERT_EQ(outcome.out, std::string(says) + "\n") << "round " << round;
        }
    }
}

}  // namespace
}  // namespace e2e
