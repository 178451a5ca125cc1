// How the launcher finds its run-time, what the run-time does with
// libraries it cannot read, and which program runs where several places hold one.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

// What the fixture module prints when it runs as SEVEN. Together with status 7 and an empty stderr
// it proves that the program itself ran, not just that the launcher ended.
const std::string started = "SEVEN ran\n";

// An application folder without the run-time: the program SEVEN starts once one is bound.
void lay_out_without_runtime(const Folder& folder) {
    // COBLIB.DLE is left out on purpose, so each test decides where the run-time can be found, or
    // that it can't be found at all.
    folder.copy(TOOLS_LIBRARY, "RURERORO.LBR");
    folder.write("ZIZERAZ.CFG", config_for("OAK", "SEVEN"));
    folder.copy(FIXTURE_MODULE, "SEVEN.GNT");
}

// `why`: the line after the system's own, for a run-time found and refused.
void expect_not_installed(const Outcome& outcome, const std::string& what,
                          const std::string& why = "") {
    // The stderr comparison is exact. With an empty `why` a second line fails the check, so a
    // run-time that was never found is told apart from one found and refused.
    EXPECT_EQ(outcome.out, "") << what;
    EXPECT_EQ(outcome.err, not_installed + (why.empty() ? "" : "coblib: " + why + "\n")) << what;
    EXPECT_EQ(outcome.status, 4) << what;
}

void expect_started(const Outcome& outcome, const std::string& what) {
    EXPECT_EQ(outcome.out, started) << what;
    EXPECT_EQ(outcome.err, "") << what;
    // 7 is the exit status of the started program, so the launcher must let it through unchanged.
    EXPECT_EQ(outcome.status, 7) << what;
}

TEST(RuntimeBinding, FoundInTheCurrentDirectory) {
    Folder folder;
    lay_out_without_runtime(folder);
    folder.copy(COBLIB_DLE, "COBLIB.DLE");
    expect_started(launch_a(folder, {}), "cwd");
}

struct PathCase {
    const char* what;
    // PATH, with "@" standing for the folder holding the directories below.
    std::string path;
    bool starts;
    // Why the run-time found was refused, when one was.
    std::string why{};
};

TEST(RuntimeBinding, SearchesPathForTheFirstDirectoryHoldingIt) {
    // With its slash the entry is 5001 characters long, above Linux's PATH_MAX of 4096. The search
    // has to drop it and still reach @/good.
    const std::string too_long = "/" + std::string(5000, 'd');
    const PathCase cases[] = {
        {"one directory", "@/good", true},
        {"empty and missing entries skipped", "::@/missing:@/empty::@/good:", true},
        {"a directory named like the file is skipped", "@/dir:@/good", true},
        {"a name matching without regard to case counts", "@/empty:@/lower", true},
        {"a name too long for the buffer is skipped", too_long + ":@/good", true},
        {"trailing slash", "@/good/", true},
        {"first holding directory wins, even when it cannot be loaded", "@/broken:@/good", false,
         "cannot load @/broken/COBLIB.DLE: not a shared object"},
        {"first holding directory wins", "@/good:@/broken", true},
        {"no directory holds it", "@/empty:@/missing", false},
        {"empty PATH", "", false},
    };
    for (const PathCase& c : cases) {
        // Both folders are new for each case. The application folder gets no COBLIB.DLE, so only
        // PATH can supply one.
        Folder app;
        lay_out_without_runtime(app);
        Folder dirs;
        dirs.make_dir("empty");
        dirs.make_dir("good");
        dirs.copy(COBLIB_DLE, "good/COBLIB.DLE");
        dirs.make_dir("broken");
        // A regular file with the right name that is not a shared object. It ends the search, so
        // "@/broken:@/good" must fail and not fall through to the good copy.
        dirs.write("broken/COBLIB.DLE", "not a shared object\n");
        // This makes a directory named COBLIB.DLE, so a search that only asks whether the name
        // exists would stop here and miss @/good.
        dirs.make_dir("dir/COBLIB.DLE");
        dirs.make_dir("lower");
        // Neither all upper nor all lower case, so trying just those two spellings would not find
        // it.
        dirs.copy(COBLIB_DLE, "lower/Coblib.dle");
        const Outcome outcome =
            launch_a(app, {}, {"PATH=" + path_with_folder(c.path, dirs.path())});
        if (c.starts) {
            expect_started(outcome, c.what);
        } else {
            // The refusal message holds the real path of the folder, so "@" in `why` needs the
            // same replacement as in PATH.
            expect_not_installed(outcome, c.what, path_with_folder(c.why, dirs.path()));
        }
    }
}

TEST(RuntimeBinding, RelativePathEntriesCount) {
    Folder app;
    lay_out_without_runtime(app);
    app.make_dir("rt");
    app.copy(COBLIB_DLE, "rt/COBLIB.DLE");
    // "rt" has no leading slash and is resolved against the application folder, the launcher's
    // current directory.
    expect_started(launch_a(app, {}, {"PATH=rt"}), "relative");
}

TEST(RuntimeBinding, WithoutPathAtAll) {
    Folder app;
    lay_out_without_runtime(app);
    // The environment is passed as an explicit empty list. No second line is expected on stderr,
    // because nothing was found that could be refused.
    expect_not_installed(launch_a(app, {}, {}), "no PATH");
}

TEST(RuntimeBinding, AFileThatIsNoRunTimeIsNotInstalled) {
    struct Case {
        const char* what;
        void (*place)(const Folder&);
        const char* why;
    };
    const Case cases[] = {
        {"not loadable", [](const Folder& f) { f.write("COBLIB.DLE", "garbage"); },
         "cannot load ./COBLIB.DLE: not a shared object"},
        {"empty", [](const Folder& f) { f.write("COBLIB.DLE", ""); },
         "cannot load ./COBLIB.DLE: not a shared object"},
        {"loadable without the entry",
         [](const Folder& f) { f.copy(FIXTURE_MODULE, "COBLIB.DLE"); },
         "cannot load ./COBLIB.DLE: it has no run-time entry"},
    };
    for (const Case& c : cases) {
        Folder app;
        lay_out_without_runtime(app);
        c.place(app);
        expect_not_installed(launch_a(app, {}), c.what, c.why);
    }
}

TEST(RuntimeBinding, TheFileNameGoesByTheNameRule) {
    Folder app;
    lay_out_without_runtime(app);
    app.copy(COBLIB_DLE, "coblib.dle");
    expect_started(launch_a(app, {}), "lower-case run-time");
}

#ifndef SANITIZED
// The sanitizers' run-time must be first in the process, so no preload there.
TEST(RuntimeBinding, AResidentRunTimeIsUsedFirst) {
    Folder app;
    lay_out_without_runtime(app);
    app.write("COBLIB.DLE", "garbage");
    expect_started(
        launch_a(app, {}, {"PATH=/nonexistent", std::string("LD_PRELOAD=") + COBLIB_DLE}),
        "preloaded");
}
#endif

TEST(RuntimeLibraries, ACorruptLibraryIsNamedWithWhatIsWrong) {
    Folder app;
    app.copy(COBLIB_DLE, "COBLIB.DLE");
    app.write("ZIZERAZ.CFG", config_for("OAK", "SEVEN"));
    app.write("RURERORO.LBR",
              "!<arch>\nINITAPP.GNT/    0           0     0     644     12x       `\n");
    app.copy(FIXTURE_MODULE, "SEVEN.GNT");
    const Outcome outcome = launch_a(app, {"/+T"});
    EXPECT_EQ(without_tried_starts(outcome.err),
              "coblib: corrupt library RURERORO.LBR: member size \"12x\" at offset 56: "
              "not a decimal number\n");
    EXPECT_EQ(outcome.out.substr(0, echo().size() + 77), echo() + cannot_find("RURERORO.LBR"));
    EXPECT_EQ(outcome.status, failed_call);
}

TEST(RuntimeLibraries, AProgramThatCannotBeLoadedIsNamedAndNotStarted) {
    struct Case {
        const char* what;
        void (*place)(const Folder&);
        const char* err;
    };
    const Case cases[] = {
        {"module without its entry", [](const Folder& f) { f.copy(FIXTURE_MODULE, "WRONG.GNT"); },
         "coblib: cannot load WRONG.GNT: no entry named after the program\n"},
        {"neither module nor executable", [](const Folder& f) { f.write("WRONG.GNT", "text\n"); },
         "coblib: cannot load WRONG.GNT: neither a module nor an executable\n"},
        {"script without the right to run",
         [](const Folder& f) { f.write("WRONG.GNT", "#!/bin/sh\n"); },
         "coblib: cannot start WRONG.GNT: Permission denied\n"},
    };
    for (const Case& c : cases) {
        Folder app;
        lay_out(app, "WRONG");
        c.place(app);
        const Outcome outcome = launch_a(app, {});
        EXPECT_EQ(outcome.err, c.err) << c.what;
        EXPECT_EQ(outcome.out,
                  report({"  initial program not found", "  application library/program not found"},
                         "WRONG", ""))
            << c.what;
        EXPECT_EQ(outcome.status, 1) << c.what;
    }
}

struct LibraryPathCase {
    const char* what;
    void (*place)(const Folder& app, const Folder& lib);
    // Not compared when `status` is failed_call; the test then looks for one reason inside the
    // output.
    std::string out;
    std::string err;
    int status;
};

// COB_LIBRARY_PATH names `lib`, with a missing and an empty entry before it.
TEST(RuntimeLibraryPath, FilesNotInTheCurrentDirectoryAreLookedForOnIt) {
    const LibraryPathCase cases[] = {
        {"tools library only there",
         [](const Folder& app, const Folder& lib) {
             app.write("ZIZERAZ.CFG", config_for("OAK", "SEVEN"));
             app.copy(FIXTURE_MODULE, "SEVEN.GNT");
             lib.copy(TOOLS_LIBRARY, "rureroro.lbr");
         },
         started, "", 7},
        {"initial program only there",
         [](const Folder& app, const Folder& lib) {
             lay_out_without_runtime(app);
             unlink(app.at("SEVEN.GNT").c_str());
             lib.copy(FIXTURE_MODULE, "SEVEN.GNT");
         },
         started, "", 7},
        {"a corrupt tools library here is not passed over",
         [](const Folder& app, const Folder& lib) {
             app.write("ZIZERAZ.CFG", config_for("OAK", "SEVEN"));
             app.write("RURERORO.LBR", "!<arch>\nshort");
             lib.copy(TOOLS_LIBRARY, "RURERORO.LBR");
         },
         "",
         "coblib: corrupt library RURERORO.LBR: member header at offset 8: needs 60 bytes, 5 "
         "left\n",
         failed_call},
        {"every name tried here before any there",
         [](const Folder& app, const Folder& lib) {
             lay_out_without_runtime(app);
             unlink(app.at("SEVEN.GNT").c_str());
             app.copy(FIXTURE_PROGRAM, "SEVEN.INT");
             lib.copy(FIXTURE_MODULE, "SEVEN.GNT");
         },
         "program got 0:\n", "", 42},
    };
    for (const LibraryPathCase& c : cases) {
        Folder app, lib;
        app.copy(COBLIB_DLE, "COBLIB.DLE");
        c.place(app, lib);
        const Outcome outcome = launch_a(
            app, {}, {"PATH=/nonexistent", "COB_LIBRARY_PATH=/nonexistent::" + lib.path()});
        if (c.status == failed_call) {
            EXPECT_NE(outcome.out.find(reason::tools_not_found), std::string::npos) << c.what;
        } else {
            EXPECT_EQ(outcome.out, c.out) << c.what;
        }
        EXPECT_EQ(without_tried_starts(outcome.err), c.err) << c.what;
        EXPECT_EQ(outcome.status, c.status) << c.what;
    }
}

// Where the program SEVEN is, in a tree laid out as an installed system:
// bin (COBLIB.DLE, on PATH), the data folder beside it, app (the current
// folder: the configuration, the tools library and APP.LBR when a row has
// members) and path (COB_LIBRARY_PATH). A member is the module, which says
// "SEVEN ran"; every file is a script that says where it is.
struct SearchRow {
    const char* what;
    std::vector<std::string> members;  // of APP.LBR, loaded for the tag
    std::vector<std::string> here, path, data;
    std::string out;  // empty: nothing runs
    std::string program = "SEVEN";
    std::vector<std::string> dangling_here = {};  // links to nothing
};

TEST(SearchOrder, TheFirstPlaceThatHasTheProgramDecides) {
    const SearchRow rows[] = {
        {"a member before a file here", {"SEVEN.GNT"}, {"SEVEN.GNT"}, {}, {}, started},
        {"a member's .GNT before a file's .INT here",
         {"SEVEN.GNT"},
         {"SEVEN.INT"},
         {},
         {},
         started},
        {"a file here before a member's .INT",
         {"SEVEN.INT"},
         {"SEVEN.GNT"},
         {},
         {},
         "here/SEVEN.GNT\n"},
        {"here before COB_LIBRARY_PATH", {}, {"SEVEN.GNT"}, {"SEVEN.GNT"}, {}, "here/SEVEN.GNT\n"},
        {"every name here before any there",
         {},
         {"SEVEN.INT"},
         {"SEVEN.GNT"},
         {},
         "here/SEVEN.INT\n"},
        {"COB_LIBRARY_PATH before the data folder",
         {},
         {},
         {"SEVEN.GNT"},
         {"SEVEN.GNT"},
         "path/SEVEN.GNT\n"},
        {"the data folder last", {}, {}, {}, {"SEVEN.INT"}, "data/SEVEN.INT\n"},
        {"the exact name on COB_LIBRARY_PATH before a variant here",
         {},
         {"seven.gnt"},
         {"SEVEN.GNT"},
         {},
         "path/SEVEN.GNT\n"},
        {"the exact name in the data folder before a variant here",
         {},
         {"Seven.Gnt"},
         {},
         {"SEVEN.INT"},
         "data/SEVEN.INT\n"},
        {"a variant here before one there",
         {},
         {"seven.int"},
         {"seven.gnt"},
         {},
         "here/seven.int\n"},
        {"a variant on COB_LIBRARY_PATH", {}, {}, {"Seven.gnt"}, {"other.gnt"}, "path/Seven.gnt\n"},
        {"a member under a variant of its name", {"seven.gnt"}, {}, {}, {}, started},
        {"nowhere", {}, {"SEVEN"}, {"SEVE.GNT"}, {}, ""},
        // A colon is a character of a Linux file name, wherever it is looked for.
        {"a colon in the name, here",
         {},
         {"A:SEVEN.GNT"},
         {"A:SEVEN.GNT"},
         {},
         "here/A:SEVEN.GNT\n",
         "A:SEVEN"},
        {"a colon in the name, on COB_LIBRARY_PATH",
         {},
         {"SEVEN.GNT"},
         {"A:SEVEN.GNT"},
         {},
         "path/A:SEVEN.GNT\n",
         "A:SEVEN"},
        {"a colon in the name, in the data folder",
         {},
         {},
         {},
         {"a:seven.int"},
         "data/a:seven.int\n",
         "A:SEVEN"},
        // Its variant sorts before it, so that only the rule keeps it out.
        {"the exact name here is the folder's answer, though it leads nowhere",
         {},
         {"SEVEN.GNT"},
         {},
         {},
         "",
         "seven",
         {"seven.GNT"}},
    };
    for (const SearchRow& row : rows) {
        Folder root;
        root.make_dir("bin");
        root.copy(COBLIB_DLE, "bin/COBLIB.DLE");
        const std::string data = "bin/" COBLIB_DATA_DIR;
        for (const char* folder : {"app", "path", "staging"}) root.make_dir(folder);
        root.make_dir(data);
        std::string config = config_for("OAK", row.program);
        if (!row.members.empty()) {
            std::vector<std::string> members;
            for (const std::string& name : row.members) {
                root.copy(FIXTURE_MODULE, "staging/" + name);
                members.push_back(root.at("staging/" + name));
            }
            pack(root.at("app/APP.LBR"), members);
            config += "library=APP.LBR\n";
        }
        root.write("app/ZIZERAZ.CFG", config);
        root.copy(TOOLS_LIBRARY, "app/RURERORO.LBR");
        const std::pair<std::string, const std::vector<std::string>*> places[] = {
            {"app", &row.here}, {"path", &row.path}, {data, &row.data}};
        for (const auto& [folder, files] : places) {
            const std::string shown = folder == "app" ? "here" : folder == "path" ? "path" : "data";
            for (const std::string& file : *files) {
                root.write(folder + "/" + file, "#!/bin/sh\necho " + shown + "/" + file + "\n",
                           true);
            }
        }
        for (const std::string& link : row.dangling_here) {
            ASSERT_EQ(symlink("missing", root.at("app/" + link).c_str()), 0) << link;
        }
        const Outcome outcome =
            run(LAUNCHER_A, {}, {"PATH=" + root.at("bin"), "COB_LIBRARY_PATH=" + root.at("path")},
                root.at("app"));
        if (row.out.empty()) {
            EXPECT_NE(outcome.out.find(reason::program_not_found), std::string::npos)
                << row.what << "\n"
                << outcome.out;
            EXPECT_NE(outcome.status, 0) << row.what;
            continue;
        }
        EXPECT_EQ(outcome.out, row.out) << row.what;
        EXPECT_EQ(outcome.err, "") << row.what;
        EXPECT_EQ(outcome.status, row.out == started ? 7 : 0) << row.what;
    }
}

// An installed system: the application folder holds only its configuration and its program.
// A debugger opens each name the loader gives a module in its own process:
// an anonymous copy's name must be the same file there, or gdb reads
// whatever it has under that number (a pipe of its own: it waits forever).
TEST(RuntimeDebugging, GdbReadsAModuleLoadedFromAnAnonymousCopy) {
    const std::string gdb = "/usr/bin/gdb";
    if (access(gdb.c_str(), X_OK) != 0) GTEST_SKIP() << "no gdb here";
    if (getenv("E2E_WRAPPER") != nullptr) GTEST_SKIP() << "gdb runs the launcher itself";
    Folder folder;
    lay_out(folder, "SHOW");
    folder.copy(cobol("SHOW"), "SHOW.GNT");
    const char* timeout = getenv("E2E_TIMEOUT");
    const std::string usual = timeout == nullptr ? "" : timeout;
    setenv("E2E_TIMEOUT", "30", 1);
    const Outcome outcome =
        run(gdb,
            {"-nx", "-batch", "-ex", "set breakpoint pending on", "-ex", "break INITAPP", "-ex",
             "run", "-ex", "continue", "--args", LAUNCHER_A, "a"},
            {"PATH=/nonexistent", "COBLIB_CACHE=off"}, folder.path());
    if (timeout == nullptr) {
        unsetenv("E2E_TIMEOUT");
    } else {
        setenv("E2E_TIMEOUT", usual.c_str(), 1);
    }
    const std::string said = outcome.out + outcome.err;
    if (said.find("ptrace: Operation not permitted") != std::string::npos) {
        GTEST_SKIP() << "no ptrace here";
    }
    EXPECT_EQ(outcome.status, 0) << said;
    EXPECT_NE(said.find("in INITAPP () from /proc/"), std::string::npos) << said;
    EXPECT_NE(said.find("SHOW got [a] in 01 words\n"), std::string::npos) << said;
#ifndef SANITIZED
    // LeakSanitizer cannot run under ptrace: a sanitized run ends with 1 there.
    EXPECT_NE(said.find("exited with code 011"), std::string::npos) << said;
#endif
}

TEST(RuntimeInstall, AnApplicationFolderNeedsOnlyItsOwnFiles) {
    Folder prefix;
    const Outcome installed =
        run("/usr/bin/env", {"cmake", "--install", BUILD_DIR, "--prefix", prefix.path()},
            {"PATH=/usr/bin:/bin"}, prefix.path());
    ASSERT_EQ(installed.status, 0) << installed.err;
    for (const char* file :
         {"bin/launcher-a", "bin/launcher-b", "bin/COBLIB.DLE", INSTALLED_TOOLS_LIBRARY}) {
        EXPECT_EQ(access(prefix.at(file).c_str(), R_OK), 0) << file;
    }
    EXPECT_NE(access(prefix.at("bin/RURERORO.LBR").c_str(), F_OK), 0);
    // The package's own files stay out of a prefix.
    EXPECT_NE(access(prefix.at("share/lintian").c_str(), F_OK), 0);
    Folder app;
    app.write("ZIZERAZ.CFG", config_for("OAK", "SEVEN"));
    app.copy(FIXTURE_MODULE, "SEVEN.GNT");
    expect_started(run(prefix.at("bin/launcher-a"), {}, {"PATH=" + prefix.at("bin")}, app.path()),
                   "installed");
    expect_started(run("/usr/bin/env", {"launcher-a"}, {"PATH=" + prefix.at("bin")}, app.path()),
                   "installed, found on PATH");
}

// The run's last flush waits on a pipe no one reads. A signal sent then ends
// the run as it says once the pipe is read, as under cobcrun, never with the
// run's own 0.
TEST(RuntimeEnd, ASignalDuringTheLastFlushEndsTheRunAsItSays) {
    for (const int signal : {SIGTERM, SIGINT}) {
        Folder folder;
        lay_out(folder, "FLOOD");
        folder.copy(FIXTURE_MODULE, "FLOOD.GNT");
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        if (fcntl(out[0], F_GETPIPE_SZ) != 65536)
            GTEST_SKIP() << "a pipe here does not hold 64 KiB";
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            // As a shell's background job, the test may have SIGINT ignored.
            struct sigaction fresh = {};
            fresh.sa_handler = SIG_DFL;
            sigaction(SIGINT, &fresh, nullptr);
            sigaction(SIGTERM, &fresh, nullptr);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            setenv("PATH", "/nonexistent", 1);
            setenv("XDG_CACHE_HOME", cache_home().c_str(), 1);
            if (chdir(folder.path().c_str()) == 0) execl(LAUNCHER_A, LAUNCHER_A, "a", nullptr);
            _exit(127);
        }
        close(out[1]);
        // The pipe full: the module wrote what it could, and the rest waits in the last flush.
        int held = 0;
        for (int tries = 0; tries < 1000 && held < 65536; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ioctl(out[0], FIONREAD, &held);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(pid, signal);
        char buffer[8192];
        while (read(out[0], buffer, sizeof buffer) > 0) {
        }
        close(out[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_EQ(held, 65536) << "signal " << signal;
        EXPECT_TRUE(WIFSIGNALED(status))
            << "signal " << signal << ": ended with " << WEXITSTATUS(status);
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signal);
        }
    }
}

// The run-time's lines on standard error, split at their line ends, with
// what libcob writes after them left out.
std::vector<std::string> coblib_lines(const std::string& err) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < err.size() && err.compare(at, 8, "libcob: ") != 0;) {
        const size_t end = err.find('\n', at);
        lines.push_back(err.substr(at, end - at));
        at = end == std::string::npos ? err.size() : end + 1;
    }
    return lines;
}

// Each a whole line of the run-time's own: no byte a terminal acts on.
void expect_clean_lines(const std::string& err, const std::string& what) {
    for (const std::string& line : coblib_lines(err)) {
        EXPECT_EQ(line.compare(0, 8, "coblib: "), 0) << what << ": " << line;
        for (const char c : line) {
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << what << ": " << line;
        }
    }
}

// A CALL name and a folder with escape sequences and a line end in them:
// written as \xNN, as a corrupt library's fields are.
TEST(RuntimeLines, ControlBytesInNamesAreWrittenEscaped) {
    {
        Folder folder;
        lay_out(folder, "ZIZERAZ");
        folder.copy(std::string(CALLS_FIXTURES) + "/ZIZERAZ.GNT", "ZIZERAZ.GNT");
        // The caller CALLs its second word; nothing answers to it.
        const Outcome outcome = launch_a(folder, {"literal", "\x1b]0;p\x07\nEVIL"});
        EXPECT_NE(outcome.err.find("coblib: CALL \"\\x1b]0;p\\x07\\x0aEVIL\" not found; tried "),
                  std::string::npos)
            << outcome.err;
        expect_clean_lines(outcome.err, "CALL name");
    }
    {
        Folder folder;
        const std::string odd = "a\x1b]0;pwned\x07\nb";
        folder.make_dir(odd);
        lay_out_without_runtime(folder);
        for (const char* name : {"RURERORO.LBR", "ZIZERAZ.CFG", "SEVEN.GNT"}) {
            folder.copy(folder.at(name), odd + "/" + name);
        }
        folder.copy(COBLIB_DLE, odd + "/COBLIB.DLE");
        const Outcome outcome =
            run(LAUNCHER_A, {}, {"PATH=/nonexistent", "COBLIB_TRACE=calls"}, folder.at(odd));
        EXPECT_EQ(outcome.status, 7) << outcome.err;
        EXPECT_NE(outcome.err.find("/a\\x1b]0;pwned\\x07\\x0ab/"), std::string::npos)
            << outcome.err;
        expect_clean_lines(outcome.err, "folder");
    }
    {
        // The start-up's own refusal of a run-time found on PATH.
        Folder folder;
        lay_out_without_runtime(folder);
        const std::string odd = "r\x1b[2Jt";
        folder.make_dir(odd);
        folder.write(odd + "/COBLIB.DLE", "garbage");
        const Outcome outcome = launch_a(folder, {}, {"PATH=" + folder.at(odd)});
        expect_not_installed(
            outcome, "PATH folder",
            "cannot load " + folder.path() + "/r\\x1b[2Jt/COBLIB.DLE: not a shared object");
    }
}

// A module's constructor that blocks past the two seconds the run-time
// watches a load for a FIFO runs as anywhere else: its system calls are not
// cut short.
TEST(RuntimeLoad, AConstructorThatBlocksRunsWhole) {
    Folder folder;
    lay_out(folder, "SEVEN");
    folder.copy(FIXTURE_MODULE, "SEVEN.GNT");
    EXPECT_EQ(launch_a(folder, {}, {"PATH=/nonexistent", "CONSTRUCTOR_WAITS=sleep"}).out,
              "slept: whole\n" + started);
    // Standard input that has something only after 2.5 seconds.
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        setenv("PATH", "/nonexistent", 1);
        setenv("CONSTRUCTOR_WAITS", "read", 1);
        setenv("XDG_CACHE_HOME", cache_home().c_str(), 1);
        if (chdir(folder.path().c_str()) == 0) execl(LAUNCHER_A, LAUNCHER_A, nullptr);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    // Other files of the folder change meanwhile: the read goes on all the same.
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        folder.write("other" + std::to_string(i), "x");
    }
    EXPECT_EQ(write(in[1], "hello\n", 6), 6);
    close(in[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(said, "read 6: \n" + started);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
}

}  // namespace
}  // namespace e2e
