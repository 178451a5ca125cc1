// How the launcher finds its run-time, what the run-time does with
// libraries it cannot read, and which program runs where several places hold one.

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

const std::string started = "SEVEN ran\n";

// An application folder without the run-time: the program SEVEN starts once one is bound.
void lay_out_without_runtime(const Folder& folder) {
    folder.copy(TOOLS_LIBRARY, "RURERORO.LBR");
    folder.write("ZIZERAZ.CFG", config_for("OAK", "SEVEN"));
    folder.copy(FIXTURE_MODULE, "SEVEN.GNT");
}

// `why`: the line after the system's own, for a run-time found and refused.
void expect_not_installed(const Outcome& outcome, const std::string& what,
                          const std::string& why = "") {
    EXPECT_EQ(outcome.out, "") << what;
    EXPECT_EQ(outcome.err, not_installed + (why.empty() ? "" : "coblib: " + why + "\n")) << what;
    EXPECT_EQ(outcome.status, 4) << what;
}

void expect_started(const Outcome& outcome, const std::string& what) {
    EXPECT_EQ(outcome.out, started) << what;
    EXPECT_EQ(outcome.err, "") << what;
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
    std::string why = "";
};

TEST(RuntimeBinding, SearchesPathForTheFirstDirectoryHoldingIt) {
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
        Folder app;
        lay_out_without_runtime(app);
        Folder dirs;
        dirs.make_dir("empty");
        dirs.make_dir("good");
        dirs.copy(COBLIB_DLE, "good/COBLIB.DLE");
        dirs.make_dir("broken");
        dirs.write("broken/COBLIB.DLE", "not a shared object\n");
        dirs.make_dir("dir/COBLIB.DLE");
        dirs.make_dir("lower");
        dirs.copy(COBLIB_DLE, "lower/Coblib.dle");
        const Outcome outcome =
            launch_a(app, {}, {"PATH=" + path_with_folder(c.path, dirs.path())});
        if (c.starts) {
            expect_started(outcome, c.what);
        } else {
            expect_not_installed(outcome, c.what, path_with_folder(c.why, dirs.path()));
        }
    }
}

TEST(RuntimeBinding, RelativePathEntriesCount) {
    Folder app;
    lay_out_without_runtime(app);
    app.make_dir("rt");
    app.copy(COBLIB_DLE, "rt/COBLIB.DLE");
    expect_started(launch_a(app, {}, {"PATH=rt"}), "relative");
}

TEST(RuntimeBinding, WithoutPathAtAll) {
    Folder app;
    lay_out_without_runtime(app);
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
        {"loadable without the entry", [](const Folder& f) { f.copy(FIXTURE_MODULE, "COBLIB.DLE"); },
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
    expect_started(launch_a(app, {}, {"PATH=/nonexistent", std::string("LD_PRELOAD=") + COBLIB_DLE}),
                   "preloaded");
}
#endif

TEST(RuntimeLibraries, ACorruptLibraryIsNamedWithWhatIsWrong) {
    Folder app;
    app.copy(COBLIB_DLE, "COBLIB.DLE");
    app.write("ZIZERAZ.CFG", config_for("OAK", "SEVEN"));
    app.write("RURERORO.LBR", "!<arch>\nINITAPP.GNT/    0           0     0     644     12x       `\n");
    app.copy(FIXTURE_MODULE, "SEVEN.GNT");
    const Outcome outcome = launch_a(app, {"/+T"});
    EXPECT_EQ(without_tried_starts(outcome.err), "coblib: corrupt library RURERORO.LBR: member size \"12x\" at offset 56: "
                           "not a decimal number\n");
    EXPECT_EQ(outcome.out.substr(0, echo().size() + 77),
              echo() + cannot_find("RURERORO.LBR"));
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
        {"script without the right to run", [](const Folder& f) { f.write("WRONG.GNT", "#!/bin/sh\n"); },
         "coblib: cannot start WRONG.GNT: Permission denied\n"},
    };
    for (const Case& c : cases) {
        Folder app;
        lay_out(app, "WRONG");
        c.place(app);
        const Outcome outcome = launch_a(app, {});
        EXPECT_EQ(outcome.err, c.err) << c.what;
        EXPECT_EQ(outcome.out, report({"  initial program not found",
                                       "  application library/program not found"},
                                      "WRONG", ""))
            << c.what;
        EXPECT_EQ(outcome.status, 1) << c.what;
    }
}

struct LibraryPathCase {
    const char* what;
    void (*place)(const Folder& app, const Folder& lib);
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
         "", "coblib: corrupt library RURERORO.LBR: member header at offset 8: needs 60 bytes, 5 left\n",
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
        const Outcome outcome =
            launch_a(app, {}, {"PATH=/nonexistent", "COB_LIBRARY_PATH=/nonexistent::" + lib.path()});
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
        {"a member's .GNT before a file's .INT here", {"SEVEN.GNT"}, {"SEVEN.INT"}, {}, {}, started},
        {"a file here before a member's .INT", {"SEVEN.INT"}, {"SEVEN.GNT"}, {}, {}, "here/SEVEN.GNT\n"},
        {"here before COB_LIBRARY_PATH", {}, {"SEVEN.GNT"}, {"SEVEN.GNT"}, {}, "here/SEVEN.GNT\n"},
        {"every name here before any there", {}, {"SEVEN.INT"}, {"SEVEN.GNT"}, {}, "here/SEVEN.INT\n"},
        {"COB_LIBRARY_PATH before the data folder", {}, {}, {"SEVEN.GNT"}, {"SEVEN.GNT"},
         "path/SEVEN.GNT\n"},
        {"the data folder last", {}, {}, {}, {"SEVEN.INT"}, "data/SEVEN.INT\n"},
        {"the exact name on COB_LIBRARY_PATH before a variant here", {}, {"seven.gnt"}, {"SEVEN.GNT"},
         {}, "path/SEVEN.GNT\n"},
        {"the exact name in the data folder before a variant here", {}, {"Seven.Gnt"}, {},
         {"SEVEN.INT"}, "data/SEVEN.INT\n"},
        {"a variant here before one there", {}, {"seven.int"}, {"seven.gnt"}, {}, "here/seven.int\n"},
        {"a variant on COB_LIBRARY_PATH", {}, {}, {"Seven.gnt"}, {"other.gnt"}, "path/Seven.gnt\n"},
        {"a member under a variant of its name", {"seven.gnt"}, {}, {}, {}, started},
        {"nowhere", {}, {"SEVEN"}, {"SEVE.GNT"}, {}, ""},
        // A colon is a character of a Linux file name, wherever it is looked for.
        {"a colon in the name, here", {}, {"A:SEVEN.GNT"}, {"A:SEVEN.GNT"}, {}, "here/A:SEVEN.GNT\n",
         "A:SEVEN"},
        {"a colon in the name, on COB_LIBRARY_PATH", {}, {"SEVEN.GNT"}, {"A:SEVEN.GNT"}, {},
         "path/A:SEVEN.GNT\n", "A:SEVEN"},
        {"a colon in the name, in the data folder", {}, {}, {}, {"a:seven.int"}, "data/a:seven.int\n",
         "A:SEVEN"},
        // Its variant sorts before it, so that only the rule keeps it out.
        {"the exact name here is the folder's answer, though it leads nowhere", {}, {"SEVEN.GNT"}, {}, {},
         "", "seven", {"seven.GNT"}},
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
                root.write(folder + "/" + file, "#!/bin/sh\necho " + shown + "/" + file + "\n", true);
            }
        }
        for (const std::string& link : row.dangling_here) {
            ASSERT_EQ(symlink("missing", root.at("app/" + link).c_str()), 0) << link;
        }
        const Outcome outcome = run(LAUNCHER_A, {},
                                    {"PATH=" + root.at("bin"), "COB_LIBRARY_PATH=" + root.at("path")},
                                    root.at("app"));
        if (row.out.empty()) {
            EXPECT_NE(outcome.out.find(reason::program_not_found), std::string::npos)
                << row.what << "\n" << outcome.out;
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
            {"-nx", "-batch", "-ex", "set breakpoint pending on", "-ex", "break INITAPP", "-ex", "run",
             "-ex", "continue", "--args", LAUNCHER_A, "a"},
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
    for (const char* file : {"bin/launcher-a", "bin/launcher-b", "bin/COBLIB.DLE",
                             INSTALLED_TOOLS_LIBRARY}) {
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

}  // namespace
}  // namespace e2e
