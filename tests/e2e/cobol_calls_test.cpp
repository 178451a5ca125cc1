// COBOL programs calling each other under the run-time, against what
// cobcrun gives for the same programs as .so modules on COB_LIBRARY_PATH.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

std::string calls(const std::string& program) {
    return std::string(CALLS_FIXTURES) + "/" + program;
}

// What cobcrun gives for `program` with `args`, its modules copied into a
// folder of their own as NAME.so.
Outcome reference(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& modules,
                  const std::vector<std::string>& more_env = {}) {
    Folder folder;
    for (const auto& [from, name] : modules) folder.copy(from, name + ".so");
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> env{"COB_LIBRARY_PATH=" + folder.path()};
    env.insert(env.end(), more_env.begin(), more_env.end());
    return run(COBCRUN, words, env, folder.path());
}

void expect_same(const Outcome& got, const Outcome& wanted, const std::string& what) {
    EXPECT_EQ(got.out, wanted.out) << what;
    EXPECT_EQ(got.err, wanted.err) << what;
    EXPECT_EQ(got.status, wanted.status) << what;
}

// A CALL that fails without ON EXCEPTION ends the run with libcob's message,
// which the run-time precedes with one line naming the places it tried:
// that line is taken out (and must be there) before the outcome is
// compared with cobcrun's.
Outcome without_places_line(Outcome got, const Outcome& wanted, const std::string& verb) {
    if (wanted.err.find("libcob: error: ") == std::string::npos) return got;
    const size_t at = got.err.find("coblib: " + verb + " \"");
    const size_t end = got.err.find('\n', at);
    EXPECT_TRUE(at != std::string::npos &&
                got.err.substr(at, end - at).find("\" not found; tried ") != std::string::npos)
        << got.err;
    if (at == std::string::npos) return got;
    EXPECT_EQ(got.err.compare(end + 1, 15, "libcob: error: "), 0) << got.err;
    got.err.erase(at, end + 1 - at);
    return got;
}

// Where the called program lives in the application folder.
enum class Place {
    same_file,         // compiled into the caller's own module
    file,              // CALLEE.GNT in the folder
    lower_case_file,   // callee.gnt
    int_file,          // CALLEE.INT
    launcher_library,  // a member of ZIZERAZ.LBR, which the launcher's fallback loads
    called_library,    // a member of APP.LBR, which the caller loads with CALL "APP.LBR"
    libcob_path,       // CALLEE.so on COB_LIBRARY_PATH: libcob's own search
    cpp_module,        // a C++ module as CALLEE.GNT
    nowhere,
};

struct PlaceCase {
    const char* name;
    Place place;
};

const PlaceCase places[] = {
    {"same file", Place::same_file},
    {"file", Place::file},
    {"lower-case file", Place::lower_case_file},
    {"INT file", Place::int_file},
    {"launcher's library", Place::launcher_library},
    {"library loaded by the CALL", Place::called_library},
    {"libcob path", Place::libcob_path},
    {"C++ module", Place::cpp_module},
    {"nowhere", Place::nowhere},
};

const char* const forms[] = {"literal", "content", "literal-x", "id",        "id-x",
                             "twice",   "again",   "cancel",    "cancel-id", "pointer",
                             "entry",   "nested",  "system",    "initial",   "recursive"};

// The programs beside the caller in every place: MIDDLE calls CALLEE, FRESH
// is an INITIAL program, RECUR a RECURSIVE one.
const char* const helpers[] = {"MIDDLE", "FRESH", "RECUR"};

struct Launch {
    Outcome outcome;
    // What the caller prints first when it loads a library itself.
    std::string prefix;
    // The folder it ran in, by its real path.
    std::string folder;
};

Launch launch_in(Place place, const std::string& form,
                 const std::vector<std::string>& more_env = {}) {
    Folder folder;
    folder.copy(COBLIB_DLE, "COBLIB.DLE");
    folder.copy(TOOLS_LIBRARY, "RURERORO.LBR");
    const std::string callee =
        place == Place::cpp_module ? FIXTURE_CPP_CALLEE : calls("CALLEE.GNT");
    std::vector<std::string> args{form};
    std::vector<std::string> env = no_path();
    env.insert(env.end(), more_env.begin(), more_env.end());
    std::string prefix;
    if (place != Place::launcher_library) folder.write("ZIZERAZ.CFG", config_for("OAK", "ZIZERAZ"));
    folder.copy(calls(place == Place::same_file ? "both/ZIZERAZ.GNT" : "ZIZERAZ.GNT"),
                "ZIZERAZ.GNT");
    for (const char* helper : helpers)
        folder.copy(calls(std::string(helper) + ".GNT"), std::string(helper) + ".GNT");
    switch (place) {
    case Place::same_file:
    case Place::nowhere: break;
    case Place::file:
    case Place::cpp_module: folder.copy(callee, "CALLEE.GNT"); break;
    case Place::lower_case_file: folder.copy(callee, "callee.gnt"); break;
    case Place::int_file: folder.copy(callee, "CALLEE.INT"); break;
    case Place::launcher_library:
        folder.make_dir("members");
        folder.copy(calls("ZIZERAZ.GNT"), "members/ZIZERAZ.GNT");
        folder.copy(callee, "members/CALLEE.GNT");
        pack(folder.at("ZIZERAZ.LBR"),
             {folder.at("members/ZIZERAZ.GNT"), folder.at("members/CALLEE.GNT")});
        break;
    case Place::called_library:
        folder.make_dir("members");
        folder.copy(callee, "members/CALLEE.GNT");
        pack(folder.at("APP.LBR"), {folder.at("members/CALLEE.GNT")});
        args.push_back("APP.LBR");
        prefix = "library call gave +000000000\n";
        break;
    case Place::libcob_path:
        folder.make_dir("cobol");
        folder.copy(callee, "cobol/CALLEE.so");
        env.push_back("COB_LIBRARY_PATH=" + folder.at("cobol"));
        break;
    }
    return Launch{run(LAUNCHER_A, args, env, folder.path()), prefix,
                  std::filesystem::canonical(folder.path()).string()};
}

class CobolCallForm : public ::testing::TestWithParam<const char*> {};

TEST_P(CobolCallForm, FindsTheCalleeWhereverItLives) {
    const char* form = GetParam();
    std::vector<std::pair<std::string, std::string>> modules{{calls("ZIZERAZ.GNT"), "ZIZERAZ"}};
    for (const char* helper : helpers)
        modules.emplace_back(calls(std::string(helper) + ".GNT"), helper);
    auto with_callee = [&](const std::string& file) {
        auto all = modules;
        all.emplace_back(file, "CALLEE");
        return all;
    };
    const Outcome found = reference("ZIZERAZ", {form}, with_callee(calls("CALLEE.GNT")));
    const Outcome cpp = reference("ZIZERAZ", {form}, with_callee(FIXTURE_CPP_CALLEE));
    const Outcome missing = reference("ZIZERAZ", {form}, modules);
    for (const PlaceCase& c : places) {
        const Launch launch = launch_in(c.place, form);
        Outcome wanted = c.place == Place::nowhere      ? missing
                         : c.place == Place::cpp_module ? cpp
                                                        : found;
        wanted.out = launch.prefix + wanted.out;
        expect_same(without_places_line(launch.outcome, wanted, "CALL"), wanted,
                    std::string(form) + " / " + c.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, CobolCallForm, ::testing::ValuesIn(forms),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

// With COB_PHYSICAL_CANCEL, libcob unloads at a CANCEL what it loaded
// itself: the CALL after it must not be given the entry kept from before.
TEST(CobolCalls, ACallAfterAPhysicalCancelFindsTheCalleeAsUnderCobcrun) {
    const std::vector<std::string> physical{"COB_PHYSICAL_CANCEL=1"};
    std::vector<std::pair<std::string, std::string>> modules{{calls("ZIZERAZ.GNT"), "ZIZERAZ"}};
    for (const char* helper : helpers)
        modules.emplace_back(calls(std::string(helper) + ".GNT"), helper);
    auto with_callee = modules;
    with_callee.emplace_back(calls("CALLEE.GNT"), "CALLEE");
    auto with_cpp = modules;
    with_cpp.emplace_back(FIXTURE_CPP_CALLEE, "CALLEE");
    for (const char* form : {"cancel", "cancel-id", "twice"}) {
        const Outcome found = reference("ZIZERAZ", {form}, with_callee, physical);
        const Outcome cpp = reference("ZIZERAZ", {form}, with_cpp, physical);
        const Outcome missing = reference("ZIZERAZ", {form}, modules, physical);
        for (const PlaceCase& c : places) {
            const Launch launch = launch_in(c.place, form, physical);
            Outcome wanted = c.place == Place::nowhere      ? missing
                             : c.place == Place::cpp_module ? cpp
                                                            : found;
            wanted.out = launch.prefix + wanted.out;
            expect_same(without_places_line(launch.outcome, wanted, "CALL"), wanted,
                        std::string(form) + " / " + c.name);
        }
    }
}

// A CALL that found nothing is not remembered as such: once the file is
// made, the same CALL finds it, by a literal and by an identifier, as
// libcob's search does under cobcrun.
TEST(CobolCalls, ACalleeMadeAfterACallFoundNothingIsFoundByTheNextCall) {
    Folder ref;
    ref.copy(calls("AGAIN.GNT"), "AGAIN.so");
    const Outcome wanted =
        run(COBCRUN, {"AGAIN", "late"},
            {"COB_LIBRARY_PATH=" + ref.path(),
             "MAKE_CALLEE=/bin/cp " + calls("CALLEE.GNT") + " " + ref.at("CALLEE.so")},
            ref.path());
    EXPECT_EQ(wanted.out,
              "CALLEE by name: not yet\nCALLEE: not yet\nCALLEE call 01 got 0011\nCALLEE call 02 "
              "got 0012\n"
              "RC +000000040 X 0012\n");
    const struct {
        const char* name;
        const char* made;  // where the command puts CALLEE, in the folder
    } cases[] = {
        {"file", "CALLEE.GNT"},
        {"file named in another case", "callee.gnt"},
        {"NAME.so on COB_LIBRARY_PATH", "cobol/CALLEE.so"},
    };
    for (const auto& c : cases) {
        Folder folder;
        lay_out(folder, "AGAIN");
        folder.copy(calls("AGAIN.GNT"), "AGAIN.GNT");
        folder.make_dir("cobol");
        const Outcome got =
            run(LAUNCHER_A, {"late"},
                {"PATH=/nonexistent", "COB_LIBRARY_PATH=" + folder.at("cobol"),
                 "MAKE_CALLEE=/bin/cp " + calls("CALLEE.GNT") + " " + folder.at(c.made)},
                folder.path());
        expect_same(got, wanted, c.name);
    }
}

// A library loaded after a name was resolved, with a member of that name,
// leaves the name's answer as it was, as libcob's call table keeps its
// own, a CANCEL included; COB_PHYSICAL_CANCEL makes libcob load its
// NAME.so again, and the answer is still that.
TEST(CobolCalls, ALibraryLoadedLaterLeavesANameResolvedBeforeAsItWas) {
    const char* const kept =
        "CALLEE call 01 got 0011\nCALLEE call 02 got 0012\nCALLEE call 03 got 0013\n"
        "CALLEE call 01 got 0014\nRC +000000040 X 0014\n";
    const struct {
        const char* name;
        const char* callee;  // where the COBOL CALLEE is, in the folder
        const char* env;
    } cases[] = {
        {"file", "CALLEE.GNT", ""},
        {"NAME.so on COB_LIBRARY_PATH", "cobol/CALLEE.so", ""},
        {"NAME.so, physical CANCEL", "cobol/CALLEE.so", "COB_PHYSICAL_CANCEL=1"},
    };
    for (const auto& c : cases) {
        Folder folder;
        lay_out(folder, "AGAIN");
        folder.copy(calls("AGAIN.GNT"), "AGAIN.GNT");
        folder.make_dir("cobol");
        folder.copy(calls("CALLEE.GNT"), c.callee);
        // The library's CALLEE is the C++ one, which says so when it runs.
        folder.make_dir("members");
        folder.copy(FIXTURE_CPP_CALLEE, "members/CALLEE.GNT");
        pack(folder.at("APP.LBR"), {folder.at("members/CALLEE.GNT")});
        const Outcome got = run(
            LAUNCHER_A, {"library", "APP.LBR"},
            {"PATH=/nonexistent", "COB_LIBRARY_PATH=" + folder.at("cobol"), c.env}, folder.path());
        EXPECT_EQ(got.out, kept) << c.name;
        EXPECT_EQ(got.err, "") << c.name;
        EXPECT_EQ(got.status, 40) << c.name;
    }
}

// MIDDLE as MIDDLE.so on COB_LIBRARY_PATH is libcob's own find; its CALL of
// CALLEE still finds CALLEE.GNT in the folder, which libcob alone would not.
TEST(CobolCalls, ASubprogramLibcobFoundItselfCallsThroughTheRunTimeToo) {
    Folder folder;
    lay_out(folder, "ZIZERAZ");
    folder.copy(calls("ZIZERAZ.GNT"), "ZIZERAZ.GNT");
    folder.copy(calls("CALLEE.GNT"), "CALLEE.GNT");
    folder.make_dir("cobol");
    folder.copy(calls("MIDDLE.GNT"), "cobol/MIDDLE.so");
    const Outcome got =
        run(LAUNCHER_A, {"nested"}, {"PATH=/nonexistent", "COB_LIBRARY_PATH=" + folder.at("cobol")},
            folder.path());
    const Outcome wanted = reference("ZIZERAZ", {"nested"},
                                     {{calls("ZIZERAZ.GNT"), "ZIZERAZ"},
                                      {calls("MIDDLE.GNT"), "MIDDLE"},
                                      {calls("CALLEE.GNT"), "CALLEE"}});
    EXPECT_EQ(got.out, "MIDDLE calls CALLEE\nCALLEE call 01 got 0011\nRC +000000040 X 0011\n");
    expect_same(got, wanted, "a subprogram on libcob's path");
}

// The loader makes read-only only the whole pages below the end of RELRO:
// binding the CALLs must leave the page it shares with .data writable, as
// on a machine of 64 KB pages, where that layout is the usual one.
TEST(CobolCalls, AModuleWhoseRelroEndsInsideAPageOfDataRunsAsUnderCobcrun) {
    Folder folder;
    lay_out(folder, "ZIZERAZ");
    folder.copy(calls("relro/ZIZERAZ.GNT"), "ZIZERAZ.GNT");
    folder.copy(calls("CALLEE.GNT"), "CALLEE.GNT");
    for (const char* form : {"literal", "id", "cancel"}) {
        const Outcome got = launch_a(folder, {form});
        const Outcome wanted =
            reference("ZIZERAZ", {form},
                      {{calls("relro/ZIZERAZ.GNT"), "ZIZERAZ"}, {calls("CALLEE.GNT"), "CALLEE"}});
        EXPECT_LT(wanted.status, 128) << form << ": " << wanted.err;
        expect_same(got, wanted, form);
    }
}

// A folder where launcher-a starts `program` from a file, beside `files`.
Outcome start_in_folder(const std::string& program, const std::vector<std::string>& files,
                        const std::vector<std::string>& args) {
    Folder folder;
    lay_out(folder, program);
    for (const std::string& file : files) folder.copy(calls(file), file);
    return launch_a(folder, args);
}

TEST(CobolCalls, NamesAreTheEntriesCobcMakesOfThem) {
    const Outcome got =
        start_in_folder("prog-main", {"prog-main.GNT", "sub-prog.GNT", "2nd-prog.GNT"}, {});
    const Outcome wanted = reference("prog-main", {},
                                     {{calls("prog-main.GNT"), "prog-main"},
                                      {calls("sub-prog.GNT"), "sub-prog"},
                                      {calls("2nd-prog.GNT"), "2nd-prog"}});
    EXPECT_EQ(got.out, "prog-main runs\nsub-prog runs\n2nd-prog runs\n");
    expect_same(got, wanted, "hyphenated names");
}

struct ExitCase {
    const char* code;
    int status;
};

// The run-time's exit rule, unlike libcob's exit: a code out of 0 to 255 ends
// the run with 255, so that a non-zero code never comes out as zero.
TEST(CobolCalls, StopRunAndGobackEndTheRunUnderTheExitRule) {
    const ExitCase cases[] = {{"0", 0},     {"1", 1},       {"255", 255}, {"256", 255},
                              {"300", 255}, {"65536", 255}, {"-1", 255}};
    for (const char* how : {"stop", "goback", "sub-stop"}) {
        for (const ExitCase& c : cases) {
            const Outcome got =
                start_in_folder("EXITWITH", {"EXITWITH.GNT", "STOPPER.GNT"}, {c.code, how});
            EXPECT_EQ(got.status, c.status) << how << " " << c.code;
            EXPECT_EQ(got.out + got.err, "") << how << " " << c.code;
        }
    }
}

// The exceptions ARGUMENT-VALUE and ARGUMENT-NUMBER raise are those of the
// libcob that runs, whichever headers the run-time was built with.
TEST(CobolCalls, ArgumentValuePastTheEndRaisesTheExceptionsCobcrunDoes) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"one", "two"}}) {
        const Outcome got = start_in_folder("ARGS", {"ARGS.GNT"}, args);
        const Outcome wanted = reference("ARGS", args, {{calls("ARGS.GNT"), "ARGS"}});
        EXPECT_NE(got.out.find("past the end: EC-IMP-ACCEPT"), std::string::npos) << got.out;
        EXPECT_NE(got.out.find("argument 99: EC-IMP-DISPLAY"), std::string::npos) << got.out;
        expect_same(got, wanted, std::to_string(args.size()) + " words");
    }
}

// A libcob the run-time does not know could lay out what the run-time reads
// of it otherwise: its module is refused, naming the version.
TEST(CobolVersions, AModuleOnAnUnknownLibcobIsRefusedNamingItsVersion) {
    Folder folder;
    lay_out(folder, "FAKE");
    folder.copy(FIXTURE_FAKE_COBOL_9, "FAKE.GNT");
    folder.copy(FIXTURE_FAKE_LIBCOB_9, std::filesystem::path(FIXTURE_FAKE_LIBCOB_9).filename());
    const Outcome got = launch_a(folder, {});
    EXPECT_EQ(got.out.find("FAKE runs"), std::string::npos) << got.out;
    EXPECT_EQ(got.err,
              "coblib: cannot load FAKE.GNT: libcob 9.9 is not a version this run-time knows\n");
    EXPECT_NE(got.status, 0);
}

// A known libcob that lacks a call the run-time binds is said in one line,
// and its modules are left to it alone. A call it lacks itself ends the run,
// as the loader's lazy binding ended it when modules bound libcob's own: a
// name the run-time defines answers nothing in its place.
TEST(CobolVersions, ALibcobLackingACallIsSaidAndLeftToItself) {
    const std::string lacking =
        "coblib: libcob 4.0-early offers no cob_call_field: COBOL CALLs go to libcob alone\n"
        "coblib: libcob 4.0-early offers no cob_stop_run: COBOL modules run with libcob not "
        "started\n";
    const struct {
        const char* program;  // FAKECAN calls cob_cancel, which the fake libcob lacks
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {"FAKE", "FAKE runs\n", lacking, 0},
        {"FAKECAN", "", lacking + "coblib: symbol lookup error: undefined symbol: cob_cancel\n",
         127},
    };
    for (const auto& c : cases) {
        Folder folder;
        lay_out(folder, c.program);
        folder.copy(FIXTURE_FAKE_COBOL_5, std::string(c.program) + ".GNT");
        folder.copy(FIXTURE_FAKE_LIBCOB_5, std::filesystem::path(FIXTURE_FAKE_LIBCOB_5).filename());
        const Outcome got = launch_a(folder, {});
        EXPECT_EQ(got.out, c.out) << c.program;
        EXPECT_EQ(got.err, c.err) << c.program;
        EXPECT_EQ(got.status, c.status) << c.program;
    }
}

// Its libcob would run the module uninitialised, as the second in the process.
TEST(CobolVersions, AModuleOnASecondLibcobIsRefusedNamingBothVersions) {
    Folder folder;
    lay_out(folder, "ZIZERAZ");
    folder.copy(calls("ZIZERAZ.GNT"), "ZIZERAZ.GNT");
    folder.copy(FIXTURE_FAKE_COBOL_9, "CALLEE.GNT");
    folder.copy(FIXTURE_FAKE_LIBCOB_9, "libcob.so.9");
    const Outcome got = launch_a(folder, {"literal"});
    const std::string refused =
        "coblib: cannot load CALLEE.GNT: version mismatch: built for libcob 9.9, and this run is "
        "on libcob ";
    EXPECT_EQ(got.err.compare(0, refused.size(), refused), 0) << got.err;
    // The version met first, libcob's own name for it.
    ASSERT_GT(got.err.size(), refused.size());
    EXPECT_NE(got.err[refused.size()], '\n') << got.err;
    EXPECT_NE(got.err.find("\nlibcob: error: module 'CALLEE' not found\n"), std::string::npos)
        << got.err;
    EXPECT_EQ(got.status, 1);
}

// libcob is set up once, by the first COBOL program: here a COBOL INITAPP.
TEST(CobolCalls, TheStartedProgramSeesItsOwnArgumentsAfterACobolInitapp) {
    Folder folder;
    folder.copy(COBLIB_DLE, "COBLIB.DLE");
    folder.make_dir("members");
    folder.copy(calls("INITAPP.GNT"), "members/INITAPP.GNT");
    pack(folder.at("RURERORO.LBR"), {folder.at("members/INITAPP.GNT")});
    folder.copy(cobol("SHOW"), "SHOW.GNT");
    const Outcome got = launch_a(folder, {"one", "two", "three"});
    const Outcome wanted = reference("SHOW", {"one", "two", "three"}, {{cobol("SHOW"), "SHOW"}});
    EXPECT_EQ(got.out, "SHOW got [one two three] in 03 words\n");
    expect_same(got, wanted, "after a COBOL INITAPP");
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The lines of `text` that start with `prefix`.
std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

std::string real(const Folder& folder) {
    return std::filesystem::canonical(folder.path()).string();
}

// Where a user-defined function lives, as a CALLed program can.
enum class FunctionPlace { same_file, file, member, libcob_path, nowhere };

struct FunctionPlaceCase {
    const char* name;
    FunctionPlace place;
};

struct FunctionProgram {
    const char* caller;
    std::vector<const char*> functions;
};

TEST(CobolFunctions, AreFoundWhereCalledProgramsAre) {
    const FunctionPlaceCase places[] = {
        {"same file", FunctionPlace::same_file},   {"file", FunctionPlace::file},
        {"library member", FunctionPlace::member}, {"libcob path", FunctionPlace::libcob_path},
        {"nowhere", FunctionPlace::nowhere},
    };
    // TWICE takes a parameter, ANSWER none; REVERSE takes the intrinsic's place.
    const FunctionProgram programs[] = {{"FCALLER", {"TWICE", "ANSWER"}}, {"REVCALL", {"REVERSE"}}};
    for (const FunctionProgram& program : programs) {
        const std::string caller = program.caller;
        std::vector<std::pair<std::string, std::string>> modules{{calls(caller + ".GNT"), caller}};
        for (const char* function : program.functions)
            modules.emplace_back(calls(std::string(function) + ".GNT"), function);
        const Outcome found = reference(caller, {}, modules);
        const Outcome same_file =
            reference(caller, {}, {{calls("both/" + caller + ".GNT"), caller}});
        const Outcome missing = reference(caller, {}, {{calls(caller + ".GNT"), caller}});
        for (const FunctionPlaceCase& c : places) {
            Folder folder;
            lay_out(folder, caller);
            std::vector<std::string> env = no_path();
            folder.copy(
                calls((c.place == FunctionPlace::same_file ? "both/" : "") + caller + ".GNT"),
                caller + ".GNT");
            std::vector<std::string> members;
            folder.make_dir("cobol");
            for (const char* function : program.functions) {
                const std::string file = std::string(function) + ".GNT";
                if (c.place == FunctionPlace::file) folder.copy(calls(file), file);
                if (c.place == FunctionPlace::member) {
                    folder.copy(calls(file), "cobol/" + file);
                    members.push_back(folder.at("cobol/" + file));
                }
                if (c.place == FunctionPlace::libcob_path)
                    folder.copy(calls(file), "cobol/" + std::string(function) + ".so");
            }
            if (c.place == FunctionPlace::member) {
                pack(folder.at("APP.LBR"), members);
                folder.write("ZIZERAZ.CFG", config_for("OAK", caller) + "library=APP.LBR\n");
            }
            if (c.place == FunctionPlace::libcob_path) {
                env.push_back("COB_LIBRARY_PATH=" + folder.at("cobol"));
#ifdef SANITIZED
                // libcob unloads the modules it loaded itself at the end, and
                // with them the pointer to a decimal's digits in TWICE.so.
                env.push_back("LSAN_OPTIONS=detect_leaks=0");
#endif
            }
            const Outcome got = run(LAUNCHER_A, {}, env, folder.path());
            const Outcome& wanted = c.place == FunctionPlace::nowhere     ? missing
                                    : c.place == FunctionPlace::same_file ? same_file
                                                                          : found;
            expect_same(without_places_line(got, wanted, "FUNCTION"), wanted,
                        caller + " / " + c.name);
        }
        EXPECT_NE(found.out, "") << caller;
    }
}

// Where MPSUB lives, and the path it is to show.
struct ModulePathCase {
    const char* name;
    const char* member_of;  // a library named by library=, or null
    const char* folder;     // the subfolder it is in, on COB_LIBRARY_PATH as MPSUB.so, or null
};

TEST(CobolFunctions, ModulePathIsTheFileAProgramWasLoadedFrom) {
    const ModulePathCase cases[] = {
        {"file", nullptr, nullptr},
        {"member", "APP.LBR", nullptr},
        {"libcob path", nullptr, "cobol"},
    };
    for (const ModulePathCase& c : cases) {
        Folder folder;
        lay_out(folder, "MPATH");
        folder.copy(calls("MPATH.GNT"), "MPATH.GNT");
        std::vector<std::string> env = no_path();
        const std::string here = real(folder);
        std::string sub_path = here + "/MPSUB.GNT";
        if (c.member_of != nullptr) {
            folder.make_dir("members");
            folder.copy(calls("MPSUB.GNT"), "members/MPSUB.GNT");
            pack(folder.at(c.member_of), {folder.at("members/MPSUB.GNT")});
            folder.write("ZIZERAZ.CFG",
                         config_for("OAK", "MPATH") + "library=" + c.member_of + "\n");
            sub_path = here + "/" + c.member_of;
        } else if (c.folder != nullptr) {
            folder.make_dir(c.folder);
            folder.copy(calls("MPSUB.GNT"), std::string(c.folder) + "/MPSUB.so");
            env.push_back("COB_LIBRARY_PATH=" + here + "/" + c.folder);
            sub_path = here + "/" + c.folder + "/MPSUB.so";
        } else {
            folder.copy(calls("MPSUB.GNT"), "MPSUB.GNT");
        }
        const Outcome got = run(LAUNCHER_A, {}, env, folder.path());
        EXPECT_EQ(got.out, "MPATH " + here + "/MPATH.GNT\nMPSUB " + sub_path + "\n") << c.name;
        EXPECT_EQ(got.err, "") << c.name;
        EXPECT_EQ(got.status, 0) << c.name;
    }
    // cobcrun gives each module's full path the same way.
    Folder folder;
    folder.copy(calls("MPATH.GNT"), "MPATH.so");
    folder.copy(calls("MPSUB.GNT"), "MPSUB.so");
    const Outcome wanted =
        run(COBCRUN, {"MPATH"}, {"COB_LIBRARY_PATH=" + folder.path()}, folder.path());
    EXPECT_EQ(wanted.out,
              "MPATH " + real(folder) + "/MPATH.so\nMPSUB " + real(folder) + "/MPSUB.so\n");
}

TEST(CobolEntries, AProgramIdInMixedCaseIsTheEntryOfItsUpperCaseFile) {
    Folder folder;
    lay_out(folder, "VALIDATECHECKDIGIT");
    folder.copy(calls("VALIDATECHECKDIGIT.GNT"), "VALIDATECHECKDIGIT.GNT");
    const Outcome got = launch_a(folder, {});
    const Outcome wanted = reference("ValidateCheckDigit", {},
                                     {{calls("VALIDATECHECKDIGIT.GNT"), "ValidateCheckDigit"}});
    EXPECT_EQ(got.out, "ValidateCheckDigit runs\n");
    expect_same(got, wanted, "mixed-case PROGRAM-ID");
}

TEST(CobolEntries, TwoEntriesMatchingWithoutRegardToCaseAreRefusedByName) {
    Folder folder;
    lay_out(folder, "TWIN");
    folder.copy(FIXTURE_TWIN_ENTRIES, "TWIN.GNT");
    const Outcome got = launch_a(folder, {});
    const std::vector<std::string> refused = lines_with(got.err, "coblib: cannot load TWIN.GNT: ");
    ASSERT_EQ(refused.size(), 1u) << got.err;
    EXPECT_NE(refused[0].find("two entries named after the program, "), std::string::npos)
        << refused[0];
    EXPECT_NE(refused[0].find("Twin"), std::string::npos) << refused[0];
    EXPECT_NE(refused[0].find("tWiN"), std::string::npos) << refused[0];
}

// The trace's line for the CALL of CALLEE from each place it can be.
struct TraceCase {
    const char* name;
    Place place;
    const char* form;
    // What follows `coblib: CALL "CALLEE": `, with @ for the folder.
    const char* where;
};

std::string in_folder(std::string text, const std::string& folder) {
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, folder);
    return text;
}

TEST(CobolTrace, TellsWhereEachFirstCallWent) {
    const TraceCase cases[] = {
        {"same file", Place::same_file, "literal", "loaded already, defined in @/ZIZERAZ.GNT"},
        {"file", Place::file, "literal", "file @/CALLEE.GNT"},
        {"lower-case file", Place::lower_case_file, "literal", "file @/callee.gnt"},
        {"INT file", Place::int_file, "id", "file @/CALLEE.INT"},
        {"launcher's library", Place::launcher_library, "literal",
         "member CALLEE.GNT of @/ZIZERAZ.LBR"},
        {"library loaded by the CALL", Place::called_library, "literal",
         "member CALLEE.GNT of @/APP.LBR"},
        {"libcob path", Place::libcob_path, "literal", "libcob's search, @/cobol/CALLEE.so"},
        {"nowhere, ON EXCEPTION", Place::nowhere, "literal-x", "not found"},
        {"nowhere, ON OVERFLOW", Place::nowhere, "id-x", "not found"},
    };
    for (const TraceCase& c : cases) {
        const Launch traced = launch_in(c.place, c.form, {"COBLIB_TRACE=calls"});
        const Launch plain = launch_in(c.place, c.form);
        const std::vector<std::string> lines =
            lines_with(traced.outcome.err, "coblib: CALL \"CALLEE\"");
        EXPECT_EQ(lines, std::vector<std::string>{in_folder(
                             "coblib: CALL \"CALLEE\": " + std::string(c.where), traced.folder)})
            << c.name << "\n"
            << traced.outcome.err;
        // The trace adds its lines and changes nothing else.
        EXPECT_EQ(traced.outcome.out, plain.outcome.out) << c.name;
        EXPECT_EQ(traced.outcome.status, plain.outcome.status) << c.name;
        EXPECT_EQ(lines_with(plain.outcome.err, "coblib: "), std::vector<std::string>{}) << c.name;
    }
}

TEST(CobolTrace, ACallThatFailsWithoutOnExceptionNamesEachPlaceTriedInOrder) {
    for (const char* trace : {"", "COBLIB_TRACE=calls"}) {
        const Launch launch = launch_in(Place::nowhere, "literal", {trace});
        const std::vector<std::string> lines =
            lines_with(launch.outcome.err, "coblib: CALL \"CALLEE\" not found; tried ");
        ASSERT_EQ(lines.size(), 1u) << launch.outcome.err;
        size_t at = 0;
        const std::string& line = lines[0];
        for (const std::string& place :
             {std::string("the programs loaded"), launch.folder + "/CALLEE.GNT",
              launch.folder + "/CALLEE.INT", std::string("libcob's search for CALLEE.so")}) {
            const size_t next = line.find(place, at);
            EXPECT_NE(next, std::string::npos) << place << " after " << at << " in " << line;
            if (next != std::string::npos) at = next;
        }
        // Right before libcob's own message.
        EXPECT_NE(launch.outcome.err.find(line + "\nlibcob: error: module 'CALLEE' not found\n"),
                  std::string::npos)
            << launch.outcome.err;
    }
}

TEST(CobolTrace, ShowsTheLaunchsOwnLoadingAndLeavesTheLaunchersTraceAsItIs) {
    // The member cache's lines are a word of their own: none here, whatever it held.
    const Launch traced = launch_in(Place::file, "cancel", {"COBLIB_TRACE=calls"});
    const std::string d = traced.folder;
    const std::vector<std::string> wanted{
        "coblib: run-time " + d + "/COBLIB.DLE",
        "coblib: call \"RURERORO.LBR\": library " + d + "/RURERORO.LBR",
        "coblib: call \"INITAPP\": member INITAPP.GNT of " + d + "/RURERORO.LBR",
        "coblib: call \"PARMREAD\": member PARMREAD.GNT of " + d + "/RURERORO.LBR",
        "coblib: cancel \"INITAPP\": released",
        "coblib: cancel \"RURERORO.LBR\": library released",
        "coblib: start \"ZIZERAZ\": file " + d + "/ZIZERAZ.GNT",
        "coblib: CALL \"CALLEE\": file " + d + "/CALLEE.GNT",
        // The caller keeps the entry it resolved: the second CALL asks nothing.
        "coblib: CANCEL \"CALLEE\": libcob's cancel",
    };
    EXPECT_EQ(lines_with(traced.outcome.err, ""), wanted) << traced.outcome.err;
    const Launch launchers_trace = launch_in(Place::file, "/+T", {"COBLIB_TRACE=calls"});
    const Launch launchers_trace_alone = launch_in(Place::file, "/+T");
    EXPECT_NE(launchers_trace.outcome.out.find("Application name:- ZIZERAZ"), std::string::npos);
    EXPECT_EQ(launchers_trace.outcome.out, launchers_trace_alone.outcome.out);
}

// libcob's CANCEL of a field cancels the name through cob_cancel, as its
// last step: that inner call, which reaches the run-time's cob_cancel too,
// is libcob's own, and the CANCEL is taken and told once.
TEST(CobolTrace, LibcobsOwnCallsInsideACancelAreLeftToLibcob) {
    for (const char* form : {"cancel", "cancel-id"}) {
        Folder folder;
        lay_out(folder, "ZIZERAZ");
        folder.copy(calls("ZIZERAZ.GNT"), "ZIZERAZ.GNT");
        folder.copy(calls("CALLEE.GNT"), "CALLEE.so");
        const Outcome got = launch_a(folder, {form}, {"PATH=/nonexistent", "COBLIB_TRACE=calls"});
        EXPECT_EQ(lines_with(got.err, "coblib: CANCEL "),
                  std::vector<std::string>{"coblib: CANCEL \"CALLEE\": libcob's cancel"})
            << form << "\n"
            << got.err;
        EXPECT_EQ(got.out,
                  "CALLEE call 01 got 0011\nCALLEE call 01 got 0012\nRC +000000040 X 0012\n")
            << form;
    }
}

// A folder where ZIZERAZ's CALL "CALLEE" can only be met in a library the
// program never CALLs: A.LBR holds the COBOL CALLEE, B.LBR the C++ one.
Outcome with_libraries(const std::string& config_lines, const std::vector<std::string>& env_more) {
    Folder folder;
    lay_out(folder, "ZIZERAZ");
    folder.write("ZIZERAZ.CFG", config_for("OAK", "ZIZERAZ") + config_lines);
    folder.copy(calls("ZIZERAZ.GNT"), "ZIZERAZ.GNT");
    folder.make_dir("a");
    folder.make_dir("b");
    folder.copy(calls("CALLEE.GNT"), "a/CALLEE.GNT");
    folder.copy(FIXTURE_CPP_CALLEE, "b/CALLEE.GNT");
    pack(folder.at("A.LBR"), {folder.at("a/CALLEE.GNT")});
    pack(folder.at("B.LBR"), {folder.at("b/CALLEE.GNT")});
    std::vector<std::string> env = no_path();
    env.insert(env.end(), env_more.begin(), env_more.end());
    return run(LAUNCHER_A, {"literal"}, env, folder.path());
}

struct LibrariesCase {
    const char* name;
    std::string config_lines;
    std::vector<std::string> env;
    // Which callee answers: the COBOL one (A.LBR) or the C++ one (B.LBR).
    bool cobol_callee;
    std::string err;
    // COB_PRE_LOAD's entries that are libcob's: what it says of them, cobcrun says.
    std::string libcob_entries{};
};

TEST(CobolLibraries, TheConfigurationAndCobPreLoadNameTheLibrariesAProgramNeeds) {
    const std::vector<std::pair<std::string, std::string>> cobol_modules{
        {calls("ZIZERAZ.GNT"), "ZIZERAZ"}, {calls("CALLEE.GNT"), "CALLEE"}};
    const std::vector<std::pair<std::string, std::string>> cpp_modules{
        {calls("ZIZERAZ.GNT"), "ZIZERAZ"}, {FIXTURE_CPP_CALLEE, "CALLEE"}};
    const Outcome cobol = reference("ZIZERAZ", {"literal"}, cobol_modules);
    const Outcome cpp = reference("ZIZERAZ", {"literal"}, cpp_modules);
    const LibrariesCase cases[] = {
        {"library=", "library=A.LBR\n", {}, true, ""},
        {"library= in any case", "LIBRARY = a.lbr\n", {}, true, ""},
        // Loaded in order: the last is the newest, searched first.
        {"two library= lines", "library=A.LBR\nlibrary=B.LBR\n", {}, false, ""},
        {"COB_PRE_LOAD", "", {"COB_PRE_LOAD=A.LBR"}, true, ""},
        {"COB_PRE_LOAD with a module entry beside it",
         "",
         {"COB_PRE_LOAD=NOSUCH:B.LBR"},
         false,
         "",
         "NOSUCH"},
        {"COB_PRE_LOAD, then library=", "library=A.LBR\n", {"COB_PRE_LOAD=B.LBR"}, true, ""},
        {"a missing library told, the next loaded",
         "library=NONE.LBR\nlibrary=A.LBR\n",
         {},
         true,
         "coblib: cannot load the library NONE.LBR named in ZIZERAZ.CFG: line 3: not found or not "
         "usable\n"},
        {"a value that is no library told",
         "library=A\nlibrary=A.LBR\n",
         {},
         true,
         "coblib: no library in ZIZERAZ.CFG: line 3: not a library's name (NAME.LBR)\n"},
        // Read again from the file, not from its first piece.
        {"library= past the first 4096 bytes",
         "; " + std::string(5000, 'x') + "\nlibrary=A.LBR\n",
         {},
         true,
         ""},
    };
    for (const LibrariesCase& c : cases) {
        const Outcome got = with_libraries(c.config_lines, c.env);
        Outcome wanted = c.cobol_callee ? cobol : cpp;
        if (!c.libcob_entries.empty()) {
            wanted = reference("ZIZERAZ", {"literal"}, c.cobol_callee ? cobol_modules : cpp_modules,
                               {"COB_PRE_LOAD=" + c.libcob_entries});
        }
        wanted.err = c.err + wanted.err;
        expect_same(got, wanted, c.name);
    }
}

// libcob starts without the run-time's libraries in COB_PRE_LOAD (3.2
// warns of each), yet the program sees the value as the user set it.
TEST(CobolLibraries, CobPreLoadIsAsTheUserSetItForTheProgram) {
    Folder folder;
    lay_out(folder, "PRELOAD");
    folder.copy(calls("PRELOAD.GNT"), "PRELOAD.GNT");
    folder.copy(calls("CALLEE.GNT"), "CALLEE.GNT");
    pack(folder.at("A.LBR"), {folder.at("CALLEE.GNT")});
    for (const std::string value : {"A.LBR", "A.LBR:./A.LBR"}) {
        std::vector<std::string> env = no_path();
        env.push_back("COB_PRE_LOAD=" + value);
        const Outcome got = run(LAUNCHER_A, {}, env, folder.path());
        EXPECT_EQ(got.out, "COB_PRE_LOAD [" + value + "]\n") << value;
        EXPECT_EQ(got.err, "") << value;
        EXPECT_EQ(got.status, 0) << value;
    }
}

}  // namespace
}  // namespace e2e
