// The launcher over a scripted run-time: for each case, the calls it makes
// with the bytes it hands over, what it writes to the console, and how the
// run ends.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "launcher/deliverables.h"
#include "launcher/launcher.h"
#include "tests/fake_runtime.h"
#include "tests/support/console.h"
#include "tests/support/fields.h"

namespace {

using launcher::LaunchRecord;
using testing_support::attempting;
using testing_support::cannot_find;
using testing_support::config_missing;
using testing_support::echo;
using testing_support::FakeRuntime;
using testing_support::fallback_attempts;
using testing_support::fallback_without_library;
using testing_support::line_of;
using testing_support::no_initapp;
using testing_support::no_initial_program;
using testing_support::no_parmread;
using testing_support::no_program_for_tag;
using testing_support::pad;
using testing_support::report;
using testing_support::ScriptedProgram;
using testing_support::tools_missing;
namespace reason = testing_support::reason;

using Log = std::vector<std::string>;

// Takes the left side by value, so the shared fragments stay unchanged when cases are chained from
// them. A lone string has to be wrapped as Log{...} before it can be added.
Log operator+(Log a, const Log& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What launcher-a's steps hand over, fragment by fragment.
const std::string kRead = "accept_command_line[128]";
// The result fields of the split and the first join show as blank because logging comes before
// writing. The file part goes into a 12-wide field, which RURERORO.LBR fills exactly, hence no
// {+N} after it. The second join passes a two-blank directory, and its result, the name without a
// directory, is what the query asks about.
const Log kToolsNames = {
    "split_file_name(RURERORO.LBR{+52} | {+64} | {+12} | {+64})",
    "join_file_name({+64} | {+64} | RURERORO.LBR | LBR)",
    "join_file_name({+64} | {+2} | RURERORO.LBR | LBR)",
    "query_library(\\x00 | * | @RURERORO.LBR{+52})",
};
const std::string kLoadTools = "call_program(RURERORO.LBR{+52})";
// Five items follow the name: a 1-byte status and a 64-byte program, both still blank, then the
// 32-byte tag, the 12-byte library file name and a 65-byte configuration name (11 + 54). kLookup
// below is built from these constants at start-up in order of definition, so they have to stay
// above it.
const std::string kInitapp =
    "call_program(INITAPP | {+1} | {+64} | OAK{+29} | RURERORO.LBR | ZIZERAZ.CFG{+54})";
const std::string kCancelInitapp = "cancel_program(INITAPP)";
const std::string kReleaseTools = "cancel_program(RURERORO.LBR{+52})";
// Unlike the tools library, the application name is split into a 64-wide file field.
const Log kLoadAppLibrary = {
    "split_file_name(ZIZERAZ{+57} | {+64} | {+64} | {+64})",
    "join_file_name({+64} | {+64} | ZIZERAZ{+57} | LBR)",
    "call_program(ZIZERAZ.LBR{+53})",
};

// The lookup with the tools library already loaded (query answer 0).
const Log kLookup = Log{kRead} + kToolsNames + Log{kInitapp, kCancelInitapp};

// `before` is what the program field holds ahead of the join: blank, unless INITAPP wrote a name
// there.
Log join_gnt(const std::string& before = "{+64}") {
    return {"join_file_name(" + before + " | {+2} | ZIZERAZ{+57} | GNT)"};
}
// Fits only after a GNT join, whose result is still in the field when this call is logged.
const Log kJoinInt = {"join_file_name(ZIZERAZ.GNT{+53} | {+2} | ZIZERAZ{+57} | INT)"};

// `args` and `program` are given as render() prints them, with their {+N}. With `reread` the
// command line is accepted once more before it is set, which happens when the argument text is
// blank.
Log attempt(const std::string& program, const std::string& args, bool reread = false) {
    Log log;
    if (reread) log.push_back(kRead);
    log.push_back("set_command_line(" + args + ")");
    log.push_back("start_program(\\x02 | \\x01 | @" + program + ")");
    return log;
}

const std::string kGnt = "ZIZERAZ.GNT{+53}";
const std::string kInt = "ZIZERAZ.INT{+53}";

// Holds both attempts in full, so it suits cases where the GNT program does not start; when it
// does, the log ends at that first start and the case spells out its own entries.
Log fallback(const std::string& args, bool reread = false) {
    return kLoadAppLibrary + join_gnt() + attempt(kGnt, args, reread) + kJoinInt +
           attempt(kInt, args, reread);
}

// Scripts an INITAPP that answers in two ways: status and program name go into the items, while
// `value` comes back as the call's result and ends up in the return code.
ScriptedProgram initapp(unsigned char status, const std::string& program, uint16_t value) {
    ScriptedProgram p;
    p.value = value;
    // Captures copies, because the effect runs long after this function has returned. ASSERT_EQ
    // needs a function returning void, and a failure leaves only this lambda.
    p.effect = [status, program](const runtime::Field* items, size_t count) {
        ASSERT_EQ(count, 5u);
        items[0].data[0] = static_cast<char>(status);
        const std::string name = pad(program, items[1].width);
        // Writes the full width, so an empty `program` leaves blanks and not the earlier contents.
        for (size_t i = 0; i < items[1].width; ++i) items[1].data[i] = name[i];
    };
    return p;
}

// A library that is found but writes nothing: the empty effect is skipped by call_program. To
// script a missing one, leave it out of `programs`.
ScriptedProgram library(uint16_t value = 0) {
    ScriptedProgram p;
    p.value = value;
    return p;
}

// The first members are the script, the ones from `log` on are what is expected. A member left out
// keeps its default, so a case without `console`, `started` or `exit` also checks that nothing was
// written, started or stopped. Designated initialisers must follow the order of declaration, so
// moving a member breaks the cases below.
struct Case {
    const char* name;
    LaunchRecord record = launcher::launcher_a_record();
    std::deque<std::string> command_lines{""};
    unsigned char query_answer = 0;
    std::map<std::string, ScriptedProgram> programs;
    std::set<std::string> startable;

    Log log;
    std::string console;
    std::optional<std::string> started;
    std::optional<uint16_t> exit;
};

// Test names carry the case's name, not a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> cases() {
    std::vector<Case> all;
    auto add = [&all](Case c) { all.push_back(std::move(c)); };

    // "hello world" fills 11 of 128 bytes, hence {+117}. The log ends with the start, because a
    // start that succeeds does not return to the launcher.
    add({.name = "SuccessQuiet",
         .command_lines = {"hello world"},
         .programs = {{"INITAPP", initapp(0, "ZZMAIN.GNT", 0)}},
         .startable = {"ZZMAIN.GNT"},
         .log = kLookup + attempt("ZZMAIN.GNT{+54}", "hello world{+117}"),
         .started = "ZZMAIN.GNT"});
    // Same log as the quiet case: the switch and the blank after it are gone before the text is
    // handed on, and only the console differs.
    add({.name = "SuccessTracedWritesOnlyTheEcho",
         .command_lines = {"/+T hello world"},
         .programs = {{"INITAPP", initapp(0, "ZZMAIN.GNT", 0)}},
         .startable = {"ZZMAIN.GNT"},
         .log = kLookup + attempt("ZZMAIN.GNT{+54}", "hello world{+117}"),
         .console = echo(),
         .started = "ZZMAIN.GNT"});
    // Query answer 0xFF makes the launcher load the library itself. The release has to come after
    // INITAPP is cancelled and before the start.
    add({.name = "ToolsLibraryLoadedThenReleasedBeforeTheStart",
         .command_lines = {"x"},
         .query_answer = 0xFF,
         .programs = {{"RURERORO.LBR", library()}, {"INITAPP", initapp(0, "ZZMAIN.GNT", 0)}},
         .startable = {"ZZMAIN.GNT"},
         .log = Log{kRead} + kToolsNames +
                Log{kLoadTools, kInitapp, kCancelInitapp, kReleaseTools} +
                attempt("ZZMAIN.GNT{+54}", "x{+127}"),
         .started = "ZZMAIN.GNT"});
    // Status 4 differs from 0 only in the missing release: the library stays loaded while the
    // program is started.
    add({.name = "Status4KeepsALoadedToolsLibrary",
         .command_lines = {"x"},
         .query_answer = 0xFF,
         .programs = {{"RURERORO.LBR", library()}, {"INITAPP", initapp(4, "TOOLPROG.GNT", 0)}},
         .startable = {"TOOLPROG.GNT"},
         .log = Log{kRead} + kToolsNames + Log{kLoadTools, kInitapp, kCancelInitapp} +
                attempt("TOOLPROG.GNT{+52}", "x{+127}"),
         .started = "TOOLPROG.GNT"});
    // With query answer 0 the launcher loaded nothing, so there is nothing to release under either
    // status.
    add({.name = "Status4WithTheLibraryAlreadyLoadedIsPlainSuccess",
         .command_lines = {"x"},
         .programs = {{"INITAPP", initapp(4, "TOOLPROG.GNT", 0)}},
         .startable = {"TOOLPROG.GNT"},
         .log = kLookup + attempt("TOOLPROG.GNT{+52}", "x{+127}"),
         .started = "TOOLPROG.GNT"});
    // RURERORO.LBR is not scripted, so the load reports not found. INITAPP is called all the same,
    // and the release is still made although the load failed.
    add({.name = "ToolsLibraryMissingTracedIsOneLineAndTheLookupGoesOn",
         .command_lines = {"/+T x"},
         .query_answer = 0xFF,
         .programs = {{"INITAPP", initapp(0, "ZZMAIN.GNT", 0)}},
         .startable = {"ZZMAIN.GNT"},
         .log = Log{kRead} + kToolsNames +
                Log{kLoadTools, kInitapp, kCancelInitapp, kReleaseTools} +
                attempt("ZZMAIN.GNT{+54}", "x{+127}"),
         .console = echo() + cannot_find("RURERORO.LBR"),
         .started = "ZZMAIN.GNT"});
    add({.name = "ToolsLibraryMissingQuietWritesNothing",
         .command_lines = {"x"},
         .query_answer = 0xFF,
         .programs = {{"INITAPP", initapp(0, "ZZMAIN.GNT", 0)}},
         .startable = {"ZZMAIN.GNT"},
         .log = Log{kRead} + kToolsNames +
                Log{kLoadTools, kInitapp, kCancelInitapp, kReleaseTools} +
                attempt("ZZMAIN.GNT{+54}", "x{+127}"),
         .started = "ZZMAIN.GNT"});
    // The log stops after the GNT attempt, so it is put together from parts and not with
    // fallback().
    add({.name = "Status1FallsBackAndTheGntProgramStarts",
         .command_lines = {"/+T run"},
         .programs = {{"INITAPP", initapp(1, "", 1)}, {"ZIZERAZ.LBR", library()}},
         .startable = {"ZIZERAZ.GNT"},
         .log = kLookup + kLoadAppLibrary + join_gnt() + attempt(kGnt, "run{+125}"),
         .console = echo() + no_initial_program + attempting("ZIZERAZ.GNT"),
         .started = "ZIZERAZ.GNT"});
    // The GNT start returns without success, which leads on to the INT join and the second
    // attempt.
    add({.name = "Status1QuietOnlyTheIntProgramStarts",
         .command_lines = {"run"},
         .programs = {{"INITAPP", initapp(1, "", 1)}, {"ZIZERAZ.LBR", library()}},
         .startable = {"ZIZERAZ.INT"},
         .log = kLookup + fallback("run{+125}"),
         .started = "ZIZERAZ.INT"});
    // The exit code is the 7 from the application library, the last program call, and not the 1
    // that INITAPP gave back. The report is written even without the trace switch.
    add({.name = "Status1NothingStarts",
         .command_lines = {"run"},
         .programs = {{"INITAPP", initapp(1, "", 1)}, {"ZIZERAZ.LBR", library(7)}},
         .log = kLookup + fallback("run{+125}") + Log{"stop_run(7)"},
         .console = report(no_program_for_tag, nullptr, "ZIZERAZ.LBR"),
         .exit = 7});
    // The 65 is the width of the configuration name field, one more than the 64 of the other
    // names.
    add({.name = "Status2TracedNamesTheConfigurationFile",
         .command_lines = {"/+T run"},
         .programs = {{"INITAPP", initapp(2, "", 2)}, {"ZIZERAZ.LBR", library(3)}},
         .log = kLookup + fallback("run{+125}") + Log{"stop_run(3)"},
         .console = echo() + cannot_find("ZIZERAZ.CFG", 65) + fallback_attempts() +
                    report(config_missing, nullptr, "ZIZERAZ.LBR"),
         .exit = 3});
    // The calls and the exit code match the traced case; only the echo and the progress lines drop
    // out.
    add({.name = "Status2QuietWritesTheSameReport",
         .command_lines = {"run"},
         .programs = {{"INITAPP", initapp(2, "", 2)}, {"ZIZERAZ.LBR", library(3)}},
         .log = kLookup + fallback("run{+125}") + Log{"stop_run(3)"},
         .console = report(config_missing, nullptr, "ZIZERAZ.LBR"),
         .exit = 3});
    // A library that is not found gives back 0xFFFF, so the run ends with 65535. Both programs are
    // still tried without it.
    add({.name = "Status3WithTheApplicationLibraryMissing",
         .command_lines = {"/+T run"},
         .programs = {{"INITAPP", initapp(3, "", 3)}},
         .log = kLookup + fallback("run{+125}") + Log{"stop_run(65535)"},
         .console = echo() + no_parmread + fallback_without_library() +
                    report(tools_missing, nullptr, "ZIZERAZ.LBR"),
         .exit = 65535});
    // A missing INITAPP is still cancelled and the loaded tools library still released before the
    // fallback begins. The final report is the same as for status 3.
    add({.name = "InitappMissingStillReleasesALoadedToolsLibrary",
         .command_lines = {"/+T run"},
         .query_answer = 0xFF,
         .programs = {{"RURERORO.LBR", library()}, {"ZIZERAZ.LBR", library(5)}},
         .log = Log{kRead} + kToolsNames +
                Log{kLoadTools, kInitapp, kCancelInitapp, kReleaseTools} + fallback("run{+125}") +
                Log{"stop_run(5)"},
         .console = echo() + no_initapp + fallback_attempts() +
                    report(tools_missing, nullptr, "ZIZERAZ.LBR"),
         .exit = 5});
    // A name supplied with status 0 gets one attempt and no fallback. INITAPP's value is 0, so the
    // failed run ends with 1 rather than with a code that reads as success.
    add({.name = "InitialProgramNotStartedEndsWith1WhenTheCodeIs0",
         .command_lines = {"run"},
         .programs = {{"INITAPP", initapp(0, "ZZMAIN.GNT", 0)}},
         .log = kLookup + attempt("ZZMAIN.GNT{+54}", "run{+125}") + Log{"stop_run(1)"},
         .console =
             report({reason::program_not_found, reason::application_not_found}, "ZZMAIN.GNT", ""),
         .exit = 1});
    // Status 7 leads to no fallback either: the blank name is handed to start_program as it is.
    // The exit code 0x0102 is 258, passed on unchanged.
    add({.name = "OtherStatusWithBlankProgramHasNoProgramReason",
         .command_lines = {"/+T run"},
         .programs = {{"INITAPP", initapp(7, "", 0x0102)}},
         .log = kLookup + attempt("{+64}", "run{+125}") + Log{"stop_run(258)"},
         .console = echo() + report({reason::application_not_found}, "", ""),
         .exit = 258});
    // The three lines are used up one by one: the first read, the GNT attempt and the INT attempt,
    // which is the first to see any text. "late words" has 10 characters, hence {+118}.
    add({.name = "BlankArgumentTextIsReadAgainAtEachAttempt",
         .command_lines = {"", "", "late words"},
         .programs = {{"INITAPP", initapp(1, "", 1)}, {"ZIZERAZ.LBR", library(2)}},
         .log = kLookup + kLoadAppLibrary + join_gnt() + attempt(kGnt, "{+128}", true) + kJoinInt +
                attempt(kInt, "late words{+118}", true) + Log{"stop_run(2)"},
         .console = report(no_program_for_tag, nullptr, "ZIZERAZ.LBR"),
         .exit = 2});
    // The only line repeats. The first read strips it to blanks, so the GNT attempt reads it again
    // and hands on "/+T" without stripping it. The text is no longer blank by then, so the INT
    // attempt does not read again.
    add({.name = "SwitchAloneHandsOnWhatTheReReadGives",
         .command_lines = {"/+T"},
         .programs = {{"INITAPP", initapp(1, "", 1)}, {"ZIZERAZ.LBR", library()}},
         .startable = {"ZIZERAZ.INT"},
         .log = kLookup + kLoadAppLibrary + join_gnt() + attempt(kGnt, "/+T{+125}", true) +
                kJoinInt + attempt(kInt, "/+T{+125}"),
         .console = echo() + no_initial_program + fallback_attempts(),
         .started = "ZIZERAZ.INT"});
    // INITAPP writes a 30-character name along with status 1, and the GNT join finds it in the
    // field (30 + 34 = 64). The next join shows ZIZERAZ.GNT followed by blanks only, so nothing of
    // the longer name is left.
    add({.name = "InitappLeavesAnEarlierNameBehindTheJoins",
         .command_lines = {"run"},
         .programs = {{"INITAPP", initapp(1, "A-MUCH-LONGER-PROGRAM-NAME.GNT", 1)},
                      {"ZIZERAZ.LBR", library(2)}},
         .log = kLookup + kLoadAppLibrary + join_gnt("A-MUCH-LONGER-PROGRAM-NAME.GNT{+34}") +
                attempt(kGnt, "run{+125}") + kJoinInt + attempt(kInt, "run{+125}") +
                Log{"stop_run(2)"},
         .console = report(no_program_for_tag, nullptr, "ZIZERAZ.LBR"),
         .exit = 2});

    // Joining a blank file gives a blank name, so the library call and both starts go out with 64
    // blanks instead of being skipped. The blank library is not found, which makes the exit code
    // 65535. The configuration name INITAPP receives does not depend on the application name and
    // stays ZIZERAZ.CFG.
    Case blank_app{
        .name = "BlankApplicationName",
        .record = launcher::make_record("OAK", ""),
        .command_lines = {"/+T run"},
        .programs = {{"INITAPP", initapp(1, "", 1)}},
        .log = kLookup + Log{"split_file_name({+64} | {+64} | {+64} | {+64})",
                             "join_file_name({+64} | {+64} | {+64} | LBR)", "call_program({+64})",
                             "join_file_name({+64} | {+2} | {+64} | GNT)",
                             "set_command_line(run{+125})", "start_program(\\x02 | \\x01 | @{+64})",
                             "join_file_name({+64} | {+2} | {+64} | INT)",
                             "set_command_line(run{+125})", "start_program(\\x02 | \\x01 | @{+64})",
                             "stop_run(65535)"},
        .console = echo("", "OAK") + no_initial_program +
                   line_of("Cannot find application library ", "", 64) + attempting("") +
                   cannot_find("") + attempting("") +
                   report({reason::program_not_specified, reason::tag_not_recognised,
                           reason::application_not_specified},
                          nullptr, ""),
        .exit = 65535};
    add(blank_app);

    // The library is called as APPS\ZIZERAZ.LBR, but the program joins pass a two-blank directory,
    // so the program started is plain ZIZERAZ.GNT.
    Case with_dir{.name = "ApplicationDirectoryStaysOnlyInTheLibraryName",
                  .record = launcher::make_record("OAK", "APPS\\ZIZERAZ"),
                  .command_lines = {"run"},
                  .programs = {{"INITAPP", initapp(1, "", 1)}, {"APPS\\ZIZERAZ.LBR", library()}},
                  .startable = {"ZIZERAZ.GNT"},
                  .log = kLookup +
                         Log{"split_file_name(APPS\\x5CZIZERAZ{+52} | {+64} | {+64} | {+64})",
                             "join_file_name({+64} | APPS\\x5C{+59} | ZIZERAZ{+57} | LBR)",
                             "call_program(APPS\\x5CZIZERAZ.LBR{+48})"} +
                         join_gnt() + attempt(kGnt, "run{+125}"),
                  .started = "ZIZERAZ.GNT"};
    add(with_dir);

    Case b{.name = "LauncherBHandsOnItsOwnSettings",
           .record = launcher::launcher_b_record(),
           .command_lines = {"/+T x"},
           .programs = {{"INITAPP", initapp(0, "LKMAIN.GNT", 0)}},
           .startable = {"LKMAIN.GNT"},
           .log = Log{kRead} + kToolsNames +
                  Log{"call_program(INITAPP | {+1} | {+64} | LARKSPUR{+24} | RURERORO.LBR | "
                      "ZIZERAZ.CFG{+54})",
                      kCancelInitapp} +
                  attempt("LKMAIN.GNT{+54}", "x{+127}"),
           .console = echo("LARKSPUR", "LARKSPUR"),
           .started = "LKMAIN.GNT"};
    add(b);

    Case flag_two{.name = "AFlagHoldingTwoIsNotSet",
                  .command_lines = {"run"},
                  .programs = {{"INITAPP", initapp(1, "", 1)}, {"ZIZERAZ.LBR", library(2)}},
                  .log = kLookup + fallback("run{+125}") + Log{"stop_run(2)"},
                  .console = report(no_program_for_tag, nullptr, "ZIZERAZ.LBR"),
                  .exit = 2};
    // Neither the echo nor the attempt lines are expected, so 2 counts as off just like 0.
    flag_two.record.trace_on = 2;
    add(flag_two);

    // The record's name has a directory and no extension, which lets the log tell its forms apart.
    // The query gets the bare RURERORO.LBR, the load gets the directory and the extension, INITAPP
    // gets the split file part without an extension, and the release gets the record's own bytes.
    Case renamed{
        .name = "ToolsLibraryLoadedUnderTheJoinedNameReleasedUnderTheBuiltInOne",
        .command_lines = {"x"},
        .query_answer = 0xFF,
        .programs = {{"TOOLS\\RURERORO.LBR", library()}, {"INITAPP", initapp(0, "ZZMAIN.GNT", 0)}},
        .startable = {"ZZMAIN.GNT"},
        .log = Log{kRead, "split_file_name(TOOLS\\x5CRURERORO{+50} | {+64} | {+12} | {+64})",
                   "join_file_name({+64} | TOOLS\\x5C{+58} | RURERORO{+4} | LBR)",
                   "join_file_name({+64} | {+2} | RURERORO{+4} | LBR)",
                   "query_library(\\x00 | * | @RURERORO.LBR{+52})",
                   "call_program(TOOLS\\x5CRURERORO.LBR{+46})",
                   // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one entry, two lines
                   "call_program(INITAPP | {+1} | {+64} | OAK{+29} | RURERORO{+4} | "
                   "ZIZERAZ.CFG{+54})",
                   kCancelInitapp, "cancel_program(TOOLS\\x5CRURERORO{+50})"} +
               attempt("ZZMAIN.GNT{+54}", "x{+127}"),
        .started = "ZZMAIN.GNT"};
    const std::string tools = pad("TOOLS\\RURERORO", 64);
    // The field is 64 bytes padded with blanks and has no terminator, so it is filled byte by
    // byte.
    for (size_t i = 0; i < 64; ++i) renamed.record.tools_lib[i] = tools[i];
    add(renamed);

    Case earlier_failure{.name = "InitappFoundClearsAnEarlierFailureFlag",
                         .command_lines = {"x"},
                         .programs = {{"INITAPP", initapp(0, "ZZMAIN.GNT", 0)}},
                         .startable = {"ZZMAIN.GNT"},
                         .log = kLookup + attempt("ZZMAIN.GNT{+54}", "x{+127}"),
                         .started = "ZZMAIN.GNT"};
    // Set before the run; the expected log shows the supplied program being started and no
    // fallback, so the old flag has no say.
    earlier_failure.record.initapp_failed = 1;
    add(earlier_failure);
    return all;
}

class Run : public ::testing::TestWithParam<Case> {};

TEST_P(Run, CallsConsoleAndEnd) {
    // A copy, since the parameter is const and the launcher writes into the record while it runs.
    Case c = GetParam();
    FakeRuntime rt;
    rt.command_lines = c.command_lines;
    rt.query_answer = c.query_answer;
    rt.programs = c.programs;
    rt.startable = c.startable;
    // Comes back here once a start has succeeded or the run was stopped, so the checks see the
    // final state.
    rt.run(c.record);
    EXPECT_EQ(rt.log, c.log);
    EXPECT_EQ(rt.console, c.console);
    EXPECT_EQ(rt.started, c.started);
    EXPECT_EQ(rt.stop_code, c.exit);
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique, which limits what `name` may hold.
INSTANTIATE_TEST_SUITE_P(Launcher, Run, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct SwitchCase {
    const char* name;
    std::string command_line;
    unsigned char trace_on;
    std::string arg_text;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << '"' << c.command_line << '"'; }

class TraceSwitch : public ::testing::TestWithParam<SwitchCase> {};

// Calls the one step directly, without run(), so no jump point is set; reading the arguments
// neither starts nor stops anything.
TEST_P(TraceSwitch, SetsTraceAndStripsFourCharacters) {
    const SwitchCase& c = GetParam();
    LaunchRecord record = launcher::launcher_a_record();
    FakeRuntime rt;
    rt.command_lines = {c.command_line};
    launcher::Launcher(rt, record).read_arguments();
    EXPECT_EQ(record.trace_on, c.trace_on);
    // The length is given because arg_text is not terminated; comparing all 128 bytes also shows
    // that the tail is blank after the text moves left.
    EXPECT_EQ(std::string(record.arg_text, 128), pad(c.arg_text, 128));
    EXPECT_EQ(rt.log, Log{kRead});
}

// 4 + 124 = 128 bytes fill the field completely, so stripping the switch must bring in four blanks
// at the end.
const std::string k128 = "/+T " + std::string(124, 'x');

// The switch counts only at the very first byte and only once: "/+T /+T x" leaves "/+T x". Four
// characters go even if the fourth is not a blank, so "/+Thello" leaves "ello".
INSTANTIATE_TEST_SUITE_P(Launcher, TraceSwitch,
                         ::testing::Values(SwitchCase{"Alone", "/+T", 1, ""},
                                           SwitchCase{"LowerCase", "/+t hello", 1, "hello"},
                                           SwitchCase{"NoBlankLosesTheNextCharacter", "/+Thello", 1,
                                                      "ello"},
                                           SwitchCase{"TwiceWithBlank", "/+T /+T x", 1, "/+T x"},
                                           SwitchCase{"TwiceInARow", "/+T/+T x", 1, "+T x"},
                                           SwitchCase{"OtherLetter", "/+X a", 0, "/+X a"},
                                           SwitchCase{"SignsSwapped", "+/T a", 0, "+/T a"},
                                           SwitchCase{"BlankBetweenSigns", "/ +T", 0, "/ +T"},
                                           SwitchCase{"LeadingBlank", " /+T a", 0, " /+T a"},
                                           SwitchCase{"SwitchLaterInTheText", "a /+T", 0, "a /+T"},
                                           SwitchCase{"Empty", "", 0, ""},
                                           SwitchCase{"FullWidth", k128, 1, std::string(124, 'x')}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReturnCode, IsStoredHighByteFirstAndHandedBackWhole) {
    LaunchRecord record = launcher::launcher_a_record();
    FakeRuntime rt;
    // Status 7 with a blank name starts nothing, so the run reaches stop_run with INITAPP's value;
    // two different bytes make a swapped order visible.
    rt.programs = {{"INITAPP", initapp(7, "", 0xABCD)}};
    rt.run(record);
    EXPECT_EQ(record.return_code[0], 0xAB);
    EXPECT_EQ(record.return_code[1], 0xCD);
    EXPECT_EQ(rt.stop_code, 0xABCD);
}

// Walks through the steps by hand, in the order the launcher logs them, to look at the record in
// between.
TEST(ReturnCode, IsZeroUntilTheFirstProgramCall) {
    LaunchRecord record = launcher::launcher_a_record();
    FakeRuntime rt;
    launcher::Launcher steps(rt, record);
    steps.read_arguments();
    steps.echo_settings();
    rt.query_answer = 0;
    // With answer 0 no program is called, so the return code still has its initial zeros.
    steps.load_tools_library();
    EXPECT_EQ(record.return_code[0], 0);
    EXPECT_EQ(record.return_code[1], 0);
    EXPECT_EQ(record.lookup_status, ' ') << "an INITAPP that sets nothing leaves 32";
    // No INITAPP is scripted, so the call is not found: the failure flag is set and the status
    // byte keeps its blank.
    steps.lookup_initial_program();
    EXPECT_EQ(record.lookup_status, ' ');
    EXPECT_EQ(record.initapp_failed, 1);
}

}  // namespace
