// The launchers as a user runs them: lookups, fallbacks, started programs
// and their exit statuses, stdout pinned byte for byte.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

// Each test lays out a folder of its own with the run-time, libraries, configuration and programs
// it needs, runs a launcher there and compares standard output, standard error and exit status
// with exact text. The expected text is joined from support helpers in the order the launcher
// writes it: the settings echo under the trace switch, the failed lookup, the fallback's attempts,
// then either the started program's own output or the report of reasons. The stub programs print
// what they received and end with statuses that differ, so a result shows which of them ran.
const std::string show_hello = "SHOW got [hello world] in 02 words\n";

// The script tells its argument count and arguments: script("GNT from the library", 5) run with p
// and q prints "GNT from the library got 2: p q" and exits with 5. `says` lands unescaped between
// double quotes in the shell, so it must hold no quote, dollar sign, backquote or backslash.
std::string script(const std::string& says, int status) {
    return "#!/bin/sh\necho \"" + says + " got $#: $*\"\nexit " + std::to_string(status) + "\n";
}

TEST(Launcher, StartsTheInitialProgramWithTheArgumentText) {
    Folder folder;
    lay_out(folder, "SHOW");
    folder.copy(cobol("SHOW"), "SHOW.GNT");
    const Outcome plain = launch_a(folder, {"hello", "world"});
    EXPECT_EQ(plain.out, show_hello);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.status, 9);

    // The switch adds the echo in front and is not handed on: the program still sees two words,
    // and its status still ends the run.
    const Outcome traced = launch_a(folder, {"/+T", "hello", "world"});
    EXPECT_EQ(traced.out, echo() + show_hello);
    EXPECT_EQ(traced.err, "");
    EXPECT_EQ(traced.status, 9);
}

TEST(Launcher, TraceSwitchInLowerCaseGluedToTheText) {
    Folder folder;
    lay_out(folder, "SHOW");
    folder.copy(cobol("SHOW"), "SHOW.GNT");
    // The lower-case switch turns on the same echo and is likewise kept out of the text, so SHOW
    // counts one word.
    const Outcome traced = launch_a(folder, {"/+t", "x"});
    EXPECT_EQ(traced.out, echo() + "SHOW got [x] in 01 words\n");
    EXPECT_EQ(traced.status, 9);
}

// One way for the lookup to fail, with what it leaves behind. `trace` is expected only under the
// trace switch, while `reasons` must be reported with and without it.
struct LookupCase {
    const char* what;
    const char* config;                      // nullptr: no configuration file
    std::vector<std::string> tools_members;  // empty: no tools library
    std::string trace;                       // after the settings echo
    std::vector<std::string> reasons;
    // An '@' stands for the run's folder, whose path is known only once the folder exists. Rows
    // that expect no message leave this out.
    std::string err{};
};

TEST(Launcher, EachFailedLookupFallsBackAndReports) {
    // Each row breaks one link of the lookup: the tag, the configuration file, a member of the
    // tools library, or that library itself.
    const std::vector<LookupCase> cases = {
        {"status 1: tag not in the file",
         "[ELM]\nprogram=SHOW\n",
         {INITAPP_GNT, PARMREAD_GNT},
         no_initial_program,
         {"  initial program not specfied", "  tag name in configuration file not recognised",
          "  application library/program not found"},
         no_section_for("OAK")},
        {"status 2: no configuration file",
         nullptr,
         {INITAPP_GNT, PARMREAD_GNT},
         cannot_find("ZIZERAZ.CFG", 65),
         {"  configuration file not found", "  initial program not specfied",
          "  application library/program not found"},
         "coblib: no configuration file ZIZERAZ.CFG: looked for @/ZIZERAZ.CFG, and a name that "
         "matches it without regard to case\n"},
        {"status 3: no PARMREAD",
         "[OAK]\nprogram=SHOW\n",
         {INITAPP_GNT},
         no_parmread,
         tools_missing},
        {"INITAPP missing", "[OAK]\nprogram=SHOW\n", {PARMREAD_GNT}, no_initapp, tools_missing},
        {"tools library missing",
         "[OAK]\nprogram=SHOW\n",
         {},
         cannot_find("RURERORO.LBR") + no_initapp,
         tools_missing},
    };
    // A fresh folder for each row keeps the files of one case from satisfying the lookup of the
    // next.
    for (const LookupCase& c : cases) {
        Folder folder;
        folder.copy(COBLIB_DLE, "COBLIB.DLE");
        if (c.config != nullptr) folder.write("ZIZERAZ.CFG", c.config);
        // No members means no library file at all, which is a different case from a library that
        // lacks a member.
        if (!c.tools_members.empty()) pack(folder.at("RURERORO.LBR"), c.tools_members);
        // SHOW.GNT is there in every row, so the failure comes from the lookup and not from a
        // missing program. The fallback does not start it either, because it looks for ZIZERAZ.
        folder.copy(cobol("SHOW"), "SHOW.GNT");

        const Outcome traced = launch_a(folder, {"/+T", "a"});
        EXPECT_EQ(traced.out, echo() + c.trace + fallback_without_library() +
                                  report(c.reasons, nullptr, "ZIZERAZ.LBR"))
            << c.what;
        std::string err = c.err;
        // Only the first '@' is replaced, and rows without one stay as they are. The canonical
        // path is used because the message gives the folder with symbolic links resolved.
        if (const size_t at = err.find('@'); at != std::string::npos) {
            err.replace(at, 1, std::filesystem::canonical(folder.path()).string());
        }
        EXPECT_EQ(without_tried_starts(traced.err), err) << c.what;
        // No ZIZERAZ.LBR exists in these folders, so the load of the application library fails and
        // its value ends the run. Where that library does load, the status is 1 instead.
        EXPECT_EQ(traced.status, failed_call) << c.what;

        // The same folder without the switch: the echo and the trace lines go, while the report
        // and the status stay the same.
        const Outcome plain = launch_a(folder, {"a"});
        EXPECT_EQ(plain.out, report(c.reasons, nullptr, "ZIZERAZ.LBR")) << c.what;
        EXPECT_EQ(plain.status, failed_call) << c.what;
    }
}

TEST(Launcher, Status4StartsTheProgramFromTheToolsLibraryKeptLoaded) {
    Folder folder;
    folder.copy(COBLIB_DLE, "COBLIB.DLE");
    folder.write("ZIZERAZ.CFG", config_for("OAK", "SHOW"));
    // SHOW is packed here and not laid out as a file, so it can start only if the tools library is
    // still loaded after INITAPP and PARMREAD have done their work.
    pack(folder.at("RURERORO.LBR"), {INITAPP_GNT, PARMREAD_GNT, cobol("SHOW")});
    const Outcome outcome = launch_a(folder, {"hello", "world"});
    EXPECT_EQ(outcome.out, show_hello);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 9);
}

TEST(Launcher, InitialProgramNotFoundIsReportedWithItsName) {
    Folder folder;
    // The configuration names MISSING, but no such program is placed, so the lookup itself
    // succeeds and only the start fails.
    lay_out(folder, "MISSING");
    const Outcome outcome = launch_a(folder, {"/+T"});
    EXPECT_EQ(outcome.out, echo() + report({"  initial program not found",
                                            "  application library/program not found"},
                                           "MISSING", ""));
    // Where it was looked for, as a CALL that finds nothing tells it.
    const std::string d = std::filesystem::canonical(folder.path()).string();
    // With no library loaded, only the run's folder is searched, for the GNT before the INT.
    EXPECT_EQ(outcome.err,
              "coblib: start \"MISSING\" not found; tried the programs loaded (no library "
              "loaded); " +
                  d + "/MISSING.GNT; " + d +
                  "/MISSING.INT; then each of these "
                  "files under a name that matches without regard to case\n");
    EXPECT_EQ(outcome.status, 1);
}

TEST(Launcher, AStartThatFindsNothingNamesEachMemberAndFolderInTheOrderTried) {
    Folder folder;
    lay_out(folder, "MISSING");
    // The library has to be loadable but without MISSING, so that it is searched and named without
    // ending the search.
    pack(folder.at("EXTRA.LBR"), {cobol("SHOW")});
    folder.make_dir("one");
    folder.make_dir("two");
    // One folder is given without a closing slash and the other with it. The message must show
    // exactly one slash before the file name in both cases.
    const Outcome outcome =
        launch_a(folder, {},
                 {"PATH=/nonexistent", "COB_PRE_LOAD=EXTRA.LBR",
                  "COB_LIBRARY_PATH=" + folder.at("one") + ":" + folder.at("two/")});
    const std::string d = std::filesystem::canonical(folder.path()).string();
    const std::string one = folder.at("one/");
    const std::string two = folder.at("two/");
    // The order has two rounds. Loaded libraries and the run's folder come first, both for GNT and
    // then both for INT; after them the COB_LIBRARY_PATH folders, again all for GNT before any for
    // INT. So an INT in the run's folder is tried ahead of a GNT in folder "one".
    EXPECT_EQ(outcome.err,
              "coblib: start \"MISSING\" not found; tried the programs loaded; member MISSING.GNT "
              "of EXTRA.LBR (" +
                  d + "/EXTRA.LBR); " + d + "/MISSING.GNT; member MISSING.INT of EXTRA.LBR (" + d +
                  "/EXTRA.LBR); " + d + "/MISSING.INT; " + one + "MISSING.GNT; " + two +
                  "MISSING.GNT; " + one + "MISSING.INT; " + two +
                  "MISSING.INT; then each of these files under a name that matches without regard "
                  "to case\n");
    EXPECT_EQ(outcome.status, 1);
}

TEST(Launcher, AStartOfANameWithAFolderThatFindsNothingNamesThatFileAlone) {
    Folder folder;
    lay_out(folder, "sub/MISSING");
    pack(folder.at("EXTRA.LBR"), {cobol("SHOW")});
    folder.make_dir("one");
    // A preloaded library and a search folder are both set, so their absence from the message
    // shows that a name with a folder in it skips them.
    const Outcome outcome = launch_a(
        folder, {},
        {"PATH=/nonexistent", "COB_PRE_LOAD=EXTRA.LBR", "COB_LIBRARY_PATH=" + folder.at("one")});
    const std::string d = std::filesystem::canonical(folder.path()).string();
    // Only the two extensions of the one path are tried, below the run's folder.
    EXPECT_EQ(outcome.err, "coblib: start \"sub/MISSING\" not found; tried the programs loaded; " +
                               d + "/sub/MISSING.GNT; " + d +
                               "/sub/MISSING.INT; then that file under a name that matches "
                               "without regard to case\n");
    EXPECT_EQ(outcome.status, 1);
}

TEST(Launcher, FallbackStartsTheGntFromTheApplicationLibrary) {
    Folder folder;
    lay_out(folder, "SHOW");
    // This replaces the configuration lay_out wrote. With ELM as its only tag, the lookup for OAK
    // fails and the fallback takes over.
    folder.write("ZIZERAZ.CFG", "[ELM]\n");
    // The programs are made in a second folder so that ZIZERAZ.GNT reaches the run's folder only
    // inside the library. Left there as a plain file, it could start without the library and the
    // test would not notice.
    Folder members;
    members.write("ZIZERAZ.GNT", script("GNT from the library", 5), true);
    members.write("ZIZERAZ.INT", script("INT in the folder", 6), true);
    pack(folder.at("ZIZERAZ.LBR"), {members.at("ZIZERAZ.GNT")});
    folder.copy(members.at("ZIZERAZ.INT"), "ZIZERAZ.INT");

    const Outcome outcome = launch_a(folder, {"/+T", "p", "q"});
    // The trace stops at the GNT attempt, as the INT is not tried once the GNT has started. Status
    // 5 rather than 6 confirms which one ran.
    EXPECT_EQ(outcome.out, echo() + no_initial_program + attempting("ZIZERAZ.GNT") +
                               "GNT from the library got 2: p q\n");
    EXPECT_EQ(outcome.err, no_section_for("OAK"));
    EXPECT_EQ(outcome.status, 5);
}

TEST(Launcher, FallbackStartsTheIntWhenOnlyItIsThere) {
    Folder folder;
    lay_out(folder, "SHOW");
    folder.write("ZIZERAZ.CFG", "[ELM]\n");
    // Neither the library nor ZIZERAZ.GNT exists, so the fallback has to get past both misses
    // before it reaches this file.
    folder.write("ZIZERAZ.INT", script("INT in the folder", 6), true);
    const Outcome outcome = launch_a(folder, {"/+T", "p"});
    EXPECT_EQ(outcome.out, echo() + no_initial_program + fallback_without_library() +
                               "INT in the folder got 1: p\n");
    EXPECT_EQ(outcome.err, no_section_for("OAK"));
    EXPECT_EQ(outcome.status, 6);
}

TEST(Launcher, ApplicationLibraryWithoutTheProgramsStillReports) {
    Folder folder;
    lay_out(folder, "SHOW");
    folder.write("ZIZERAZ.CFG", "[ELM]\n");
    folder.write("OTHER.GNT", script("other", 0), true);
    // The library loads but holds neither ZIZERAZ.GNT nor ZIZERAZ.INT, so the trace has the
    // attempts without the line about a library that cannot be found.
    pack(folder.at("ZIZERAZ.LBR"), {folder.at("OTHER.GNT")});
    const std::vector<std::string> reasons = {"  initial program not specfied",
                                              "  tag name in configuration file not recognised",
                                              "  application library/program not found"};
    const Outcome outcome = launch_a(folder, {"/+T"});
    EXPECT_EQ(outcome.out, echo() + no_initial_program + fallback_attempts() +
                               report(reasons, nullptr, "ZIZERAZ.LBR"));
    // The library load succeeded, so the run's return code is 0 and the status 1.
    EXPECT_EQ(outcome.status, 1);
}

// `shown` is the text the program should receive, which can differ from the arguments joined by
// blanks, as when it is cut.
struct HandedOnCase {
    const char* what;
    std::vector<std::string> args;
    std::string shown;  // after the settings echo, if any
    bool traced;
};

// Every kind of program is run with every argument case, each pair in its own folder, so the text
// must arrive alike whether the program is a module, a binary or a script.
TEST(Launcher, StartedProgramsReceiveTheHandedOnText) {
    // Two characters over the limit of 128, so a missing cut shows in the output.
    const std::string long_word(130, 'x');
    // `place` installs one kind of program as SHOW.GNT, and `says` builds the output that kind
    // gives for a text. Both are plain function pointers, so the lambdas assigned to them must
    // capture nothing.
    struct Program {
        const char* name;
        void (*place)(const Folder&);
        std::string (*says)(const std::string& text, int words);
        int status;
    };
    const Program programs[] = {
        {"COBOL module", [](const Folder& f) { f.copy(cobol("SHOW"), "SHOW.GNT"); },
         [](const std::string& text, int words) {
             // Room for two digits and the terminator. A count of 100 would be cut to "10"; the
             // cases here stay at three words or fewer.
             char count[3];
             snprintf(count, sizeof count, "%02d", words);
             return "SHOW got [" + text + "] in " + count + " words\n";
         },
         9},
        {"binary executable", [](const Folder& f) { f.copy(FIXTURE_PROGRAM, "SHOW.GNT"); },
         [](const std::string& text, int words) {
             std::string out = "program got " + std::to_string(words) + ":";
             size_t start = 0;
             while (start < text.size()) {
                 // After the last word find returns npos, and min turns that into the end of the
                 // text. For "hello world" the words are cut at 0 to 5 and 6 to 11, then start
                 // becomes 12 and the loop ends. Empty text never enters the loop and gives
                 // "program got 0:".
                 const size_t end = std::min(text.find(' ', start), text.size());
                 out += " [" + text.substr(start, end - start) + "]";
                 start = end + 1;
             }
             return out + "\n";
         },
         42},
        {"script", [](const Folder& f) { f.write("SHOW.GNT", script("script", 3), true); },
         [](const std::string& text, int words) {
             // Empty text leaves the blank after the colon in place, just as the script's echo
             // does.
             return "script got " + std::to_string(words) + ": " + text + "\n";
         },
         3},
    };
    const HandedOnCase cases[] = {
        {"two words", {"hello", "world"}, "hello world", false},
        {"blanks between arguments kept single", {"a", "b", "c"}, "a b c", false},
        {"no arguments: blank text", {}, "", false},
        // The switch alone leaves the text blank: it is read again, switch and all.
        {"switch alone: read again", {"/+T"}, "/+T", true},
        {"longer than 128: cut to 128", {long_word}, std::string(128, 'x'), false},
    };
    for (const Program& program : programs) {
        for (const HandedOnCase& c : cases) {
            Folder folder;
            lay_out(folder, "SHOW");
            program.place(folder);
            int words = 0;
            for (size_t i = 0; i < c.shown.size(); ++i) {
                // A word begins at a character that is not blank and is either first or follows a
                // blank, so "a b c" counts 3 and empty text 0. Testing i == 0 first keeps the
                // index from going below zero.
                if (c.shown[i] != ' ' && (i == 0 || c.shown[i - 1] == ' ')) ++words;
            }
            const Outcome outcome = launch_a(folder, c.args);
            EXPECT_EQ(outcome.out, (c.traced ? echo() : "") + program.says(c.shown, words))
                << program.name << ": " << c.what;
            EXPECT_EQ(outcome.err, "") << program.name << ": " << c.what;
            EXPECT_EQ(outcome.status, program.status) << program.name << ": " << c.what;
        }
    }
}

TEST(Launcher, LauncherBHasItsOwnTagAndApplication) {
    Folder folder;
    folder.copy(COBLIB_DLE, "COBLIB.DLE");
    folder.copy(TOOLS_LIBRARY, "RURERORO.LBR");
    // Both tags are present and OAK names a program that does not exist, so the run succeeds only
    // if this launcher reads the LARKSPUR section.
    folder.write("ZIZERAZ.CFG", config_for("OAK", "NOPE") + config_for("LARKSPUR", "SHOW"));
    folder.copy(cobol("SHOW"), "SHOW.GNT");
    const Outcome started = run(LAUNCHER_B, {"/+T", "b"}, no_path(), folder.path());
    EXPECT_EQ(started.out, echo("LARKSPUR", "LARKSPUR") + "SHOW got [b] in 01 words\n");
    EXPECT_EQ(started.status, 9);

    // SHOW.GNT is still in the folder. Only the tag is gone now, and a section for OAK must not be
    // used in its place.
    folder.write("ZIZERAZ.CFG", config_for("OAK", "SHOW"));
    const Outcome failed = run(LAUNCHER_B, {}, no_path(), folder.path());
    EXPECT_EQ(failed.out, report({"  initial program not specfied",
                                  "  tag name in configuration file not recognised",
                                  "  application library/program not found"},
                                 nullptr, "LARKSPUR.LBR", "LARKSPUR"));
    EXPECT_EQ(failed.status, failed_call);
}

// The fallback is a designed path: a run that starts a program by it writes
// nothing of its own to standard error; why the configuration named none
// shows in trace mode and when nothing starts.
TEST(Launcher, TheFallbackIsQuietUnlessTracedOrNothingStarts) {
    const std::string why = no_section_for("LARKSPUR");
    const std::string started = "LARKSPUR ran\n";
    // The expected trace of a fallback that works: the missing library is reported but does not
    // end the search, which goes on to LARKSPUR.GNT in the folder.
    const std::string traced_start =
        echo("LARKSPUR", "LARKSPUR") + no_initial_program +
        line_of("Cannot find application library ", "LARKSPUR.LBR", 64) +
        attempting("LARKSPUR.GNT") + started;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        bool program_there;
        std::string out;
        std::string err;
        int status;
    };
    // The program prints a fixed line whatever it is given, so the rows differ only in what the
    // launcher adds. The last row shows that the switch counts only at the start of the text.
    const Case cases[] = {
        {"started", {"b"}, {}, true, started, "", 3},
        {"started under /+T", {"/+T", "b"}, {}, true, traced_start, why, 3},
        {"started under /+t with no argument", {"/+t"}, {}, true, traced_start, why, 3},
        {"nothing started",
         {"b"},
         {},
         false,
         report(
             {"  initial program not specfied", "  tag name in configuration file not recognised",
              "  application library/program not found"},
             nullptr, "LARKSPUR.LBR", "LARKSPUR"),
         why,
         failed_call},
        {"a switch later in the text is an argument", {"b", "/+T"}, {}, true, started, "", 3},
    };
    for (const Case& c : cases) {
        Folder folder;
        folder.copy(COBLIB_DLE, "COBLIB.DLE");
        folder.copy(TOOLS_LIBRARY, "RURERORO.LBR");
        // The only section is for OAK, so the lookup fails in every row and anything that starts
        // was started by the fallback.
        folder.write("ZIZERAZ.CFG", config_for("OAK", "OAKMAIN"));
        if (c.program_there)
            folder.write("LARKSPUR.GNT", "#!/bin/sh\necho LARKSPUR ran\nexit 3\n", true);
        std::vector<std::string> env = no_path();
        env.insert(env.end(), c.env.begin(), c.env.end());
        const Outcome outcome = run(LAUNCHER_B, c.args, env, folder.path());
        EXPECT_EQ(outcome.out, c.out) << c.what;
        // Failed starts write lines of their own in the row where nothing starts. They are
        // filtered out so that only the reason from the configuration is compared.
        EXPECT_EQ(without_tried_starts(outcome.err), c.err) << c.what;
        EXPECT_EQ(outcome.status, c.status) << c.what;
    }
    // The run-time's own trace shows it too, among its other lines.
    Folder folder;
    folder.copy(COBLIB_DLE, "COBLIB.DLE");
    folder.copy(TOOLS_LIBRARY, "RURERORO.LBR");
    folder.write("ZIZERAZ.CFG", config_for("OAK", "OAKMAIN"));
    folder.write("LARKSPUR.GNT", "#!/bin/sh\necho LARKSPUR ran\nexit 3\n", true);
    // No switch is given here; the trace is turned on through the environment alone. The reason is
    // searched for rather than compared whole, since other trace lines surround it.
    const Outcome traced =
        run(LAUNCHER_B, {"b"}, {"PATH=/nonexistent", "COBLIB_TRACE=calls"}, folder.path());
    EXPECT_NE(traced.err.find(why), std::string::npos) << traced.err;
    EXPECT_EQ(traced.status, 3);
}

TEST(Launcher, FileNamesMatchWithoutRegardToCase) {
    Folder folder;
    folder.copy(COBLIB_DLE, "COBLIB.DLE");
    folder.copy(TOOLS_LIBRARY, "rureroro.lbr");
    // The tag and the program name are in lower case as well as the file names, and the result
    // must equal that of the upper-case layout.
    folder.write("zizeraz.cfg", config_for("oak", "show"));
    folder.copy(cobol("SHOW"), "Show.Gnt");
    const Outcome outcome = launch_a(folder, {"hello", "world"});
    EXPECT_EQ(outcome.out, show_hello);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 9);
}

// `file` is copied into the folder as `program` with the extension GNT, so one fixture can serve
// under several names.
struct StatusCase {
    const char* program;
    std::string file;
    std::string says;
    int status;
};

TEST(Launcher, AStartedProgramsExitStatusEndsTheRun) {
    // The large results tell holding at 255 apart from cutting to low bits: 300 cut to eight bits
    // would be 44, and 65539 cut to eight or sixteen bits would be 3.
    const StatusCase cases[] = {
        {"SEVEN", FIXTURE_MODULE, "SEVEN ran\n", 7},
        {"BIG", FIXTURE_MODULE, "BIG ran\n", 255},      // 300 held at 255
        {"NOISY", FIXTURE_MODULE, "NOISY ran\n", 255},  // 65539 too: the whole result counts
        {"COBBIG", cobol("COBBIG"), "COBBIG ran\n", 255},
        {"SHOW", FIXTURE_PROGRAM, "program got 0:\n", 42},
    };
    for (const StatusCase& c : cases) {
        Folder folder;
        lay_out(folder, c.program);
        folder.copy(c.file, std::string(c.program) + ".GNT");
        const Outcome outcome = launch_a(folder, {});
        EXPECT_EQ(outcome.out, c.says) << c.program;
        EXPECT_EQ(outcome.err, "") << c.program;
        EXPECT_EQ(outcome.status, c.status) << c.program;
    }
}

TEST(Launcher, AReturnCodeAbove255EndsTheRunWith255) {
    struct Case {
        const char* launcher;
        const char* tag;
        const char* app;
    };
    // Both launchers are covered, and both read ZIZERAZ.CFG; the tag is what differs in the
    // expected report.
    const Case cases[] = {{LAUNCHER_A, "OAK", "ZIZERAZ"}, {LAUNCHER_B, "LARKSPUR", "LARKSPUR"}};
    for (const Case& c : cases) {
        Folder folder;
        folder.copy(COBLIB_DLE, "COBLIB.DLE");
        // The configuration file exists but is empty, so the run does not take the path for a
        // missing file.
        folder.write("ZIZERAZ.CFG", "");
        folder.make_dir("m");
        // The fixture takes the place of INITAPP, so its result becomes the run's return code. It
        // is built in a subfolder so that the run's own folder holds no INITAPP.GNT and the one in
        // the library is used.
        folder.copy(FIXTURE_MODULE, "m/INITAPP.GNT");
        pack(folder.at("RURERORO.LBR"), {folder.at("m/INITAPP.GNT")});
        const Outcome outcome = run(c.launcher, {}, no_path(), folder.path());
        EXPECT_EQ(outcome.out, report({"  application library/program not found"}, "", "", c.tag))
            << c.app;
        EXPECT_EQ(outcome.err, "") << c.app;
        EXPECT_EQ(outcome.status, 255) << c.app;
    }
}

}  // namespace
}  // namespace e2e
