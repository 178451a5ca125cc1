// COBOL programs calling each other under the run-time, against what
// cobcrun gives for the same programs as .so modules on COB_LIBRARY_PATH.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

std::string calls(const std::string& program) { return std::string(CALLS_FIXTURES) + "/" + program; }

// What cobcrun gives for `program` with `args`, its modules copied into a
// folder of their own as NAME.so.
Outcome reference(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& modules) {
    Folder folder;
    for (const auto& [from, name] : modules) folder.copy(from, name + ".so");
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    return run(COBCRUN, words, {"COB_LIBRARY_PATH=" + folder.path()}, folder.path());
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
    EXPECT_TRUE(at != std::string::npos && got.err.substr(at, end - at).find("\" not found; tried ") !=
                                               std::string::npos)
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

const char* const forms[] = {"literal", "content", "literal-x", "id",     "id-x",
                             "twice",   "cancel",  "cancel-id", "pointer", "entry",
                             "nested",  "system",  "initial",   "recursive"};

// The programs beside the caller in every place: MIDDLE calls CALLEE, FRESH
// is an INITIAL program, RECUR a RECURSIVE one.
const char* const helpers[] = {"MIDDLE", "FRESH", "RECUR"};

struct Launch {
    Outcome outcome;
    // What the caller prints first when it loads a library itself.
    std::string prefix;
};

Launch launch_in(Place place, const std::string& form) {
    Folder folder;
    folder.copy(COBLIB_DLE, "COBLIB.DLE");
    folder.copy(TOOLS_LIBRARY, "RURERORO.LBR");
    const std::string callee = place == Place::cpp_module ? FIXTURE_CPP_CALLEE : calls("CALLEE.GNT");
    std::vector<std::string> args{form};
    std::vector<std::string> env = no_path();
    std::string prefix;
    if (place != Place::launcher_library) folder.write("ZIZERAZ.CFG", config_for("OAK", "ZIZERAZ"));
    folder.copy(calls(place == Place::same_file ? "both/ZIZERAZ.GNT" : "ZIZERAZ.GNT"), "ZIZERAZ.GNT");
    for (const char* helper : helpers) folder.copy(calls(std::string(helper) + ".GNT"), std::string(helper) + ".GNT");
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
        pack(folder.at("ZIZERAZ.LBR"), {folder.at("members/ZIZERAZ.GNT"), folder.at("members/CALLEE.GNT")});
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
    return Launch{run(LAUNCHER_A, args, env, folder.path()), prefix};
}

class CobolCallForm : public ::testing::TestWithParam<const char*> {};

TEST_P(CobolCallForm, FindsTheCalleeWhereverItLives) {
    const char* form = GetParam();
    std::vector<std::pair<std::string, std::string>> modules{{calls("ZIZERAZ.GNT"), "ZIZERAZ"}};
    for (const char* helper : helpers) modules.emplace_back(calls(std::string(helper) + ".GNT"), helper);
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

// A folder where launcher-a starts `program` from a file, beside `files`.
Outcome start_in_folder(const std::string& program, const std::vector<std::string>& files,
                        const std::vector<std::string>& args) {
    Folder folder;
    lay_out(folder, program);
    for (const std::string& file : files) folder.copy(calls(file), file);
    return launch_a(folder, args);
}

TEST(CobolCalls, NamesAreTheEntriesCobcMakesOfThem) {
    const Outcome got = start_in_folder("prog-main", {"prog-main.GNT", "sub-prog.GNT", "2nd-prog.GNT"}, {});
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
    const ExitCase cases[] = {{"0", 0}, {"1", 1}, {"255", 255}, {"256", 255}, {"300", 255},
                              {"65536", 255}, {"-1", 255}};
    for (const char* how : {"stop", "goback", "sub-stop"}) {
        for (const ExitCase& c : cases) {
            const Outcome got = start_in_folder("EXITWITH", {"EXITWITH.GNT", "STOPPER.GNT"}, {c.code, how});
            EXPECT_EQ(got.status, c.status) << how << " " << c.code;
            EXPECT_EQ(got.out + got.err, "") << how << " " << c.code;
        }
    }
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
