// COBLIB.DLE loaded into the test, its services and C API called directly.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "runtime/posix/coblib_api.h"
#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

// Holds the library's entry points, looked up by name. The decltypes take each signature from the
// header without using the function itself, so the test need not link against the library.
struct Runtime {
    Runtime() {
        // RTLD_GLOBAL offers the library's symbols to shared objects loaded after it.
        handle = dlopen(COBLIB_DLE, RTLD_LAZY | RTLD_GLOBAL);
        run = reinterpret_cast<decltype(run)>(dlsym(handle, "COBRUN"));
        call = reinterpret_cast<decltype(call)>(dlsym(handle, "coblib_call"));
        library_has = reinterpret_cast<decltype(library_has)>(dlsym(handle, "coblib_library_has"));
    }
    void* handle;
    decltype(&COBRUN) run;
    decltype(&coblib_call) call;
    decltype(&coblib_library_has) library_has;
};

// The library is loaded at the first use and then shared by the tests of this process.
Runtime& runtime_once() {
    static Runtime loaded;
    return loaded;
}

const coblib_services* seen = nullptr;
// COBRUN hands the services to this callback; services_with reads the pointer only after COBRUN
// has returned.
void keep_services(const coblib_services* services) { seen = services; }

// The services as TRIGGER gets them, with the process arguments `argv`; a
// pointer, since g++ 14 takes a reference returned for a temporary argument
// to dangle.
const coblib_services* services_with(std::vector<std::string> args) {
    static std::vector<std::string> kept;
    static std::vector<char*> argv;
    kept = std::move(args);
    argv.clear();
    for (std::string& arg : kept) argv.push_back(arg.data());
    argv.push_back(nullptr);
    Runtime& rt = runtime_once();
    EXPECT_NE(rt.run, nullptr) << dlerror();
    EXPECT_EQ(rt.run(static_cast<int>(kept.size()), argv.data(), keep_services), 0);
    return seen;
}

// Runs the case in a fresh folder as the current directory.
class CoblibInFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // With a null buffer getcwd allocates one of the size needed, which TearDown frees.
        previous_ = getcwd(nullptr, 0);
        ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    }
    // Runs before folder_ is destroyed, so the process has left the folder by then.
    void TearDown() override {
        EXPECT_EQ(chdir(previous_), 0);
        free(previous_);
    }
    Folder folder_;
    char* previous_ = nullptr;
};

std::string prefixed(const std::string& name) { return std::string(1, '\x40') + pad(name, 64); }

TEST(CoblibServices, CommandLineIsTheArgumentsJoinedBySingleBlanks) {
    const coblib_services& rt = *services_with({"launcher", "a", "bb", "c"});
    char text[10];
    rt.accept_command_line(text, sizeof text);
    EXPECT_EQ(std::string(text, sizeof text), "a bb c    ");
    char short_text[3];
    rt.accept_command_line(short_text, sizeof short_text);
    EXPECT_EQ(std::string(short_text, sizeof short_text), "a b");
}

TEST_F(CoblibInFolder, LibrariesLoadAnswerQueriesAndRelease) {
    folder_.copy(TOOLS_LIBRARY, "RURERORO.LBR");
    const coblib_services& rt = *services_with({"launcher"});
    Runtime& api = runtime_once();
    const std::string library = prefixed("RURERORO.LBR");
    const char query = 42;
    char answer = ' ';
    auto ask = [&] {
        answer = ' ';
        rt.query_library(coblib_field{&answer, 1}, &query, 1, library.data(), library.size());
        return static_cast<unsigned char>(answer);
    };
    EXPECT_EQ(ask(), 0xFF);
    EXPECT_EQ(api.library_has("RURERORO.LBR", 12, "INITAPP", 7), 0);

    const std::string field = pad("RURERORO.LBR", 64);
    uint16_t value = 1;
    EXPECT_EQ(rt.call_program(field.data(), field.size(), nullptr, 0, &value), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(ask(), 0);
    EXPECT_EQ(api.library_has("RURERORO.LBR", 12, "INITAPP", 7), 1);
    EXPECT_EQ(api.library_has("rureroro.lbr", 12, "parmread.gnt", 12), 1);
    EXPECT_EQ(api.library_has("RURERORO.LBR", 12, "PARMREAD.INT", 12), 0);
    EXPECT_EQ(api.library_has("RURERORO.LBR", 12, "SHOW", 4), 0);

    rt.cancel_program("rureroro.lbr", 12);
    EXPECT_EQ(ask(), 0xFF);
    EXPECT_EQ(api.library_has("RURERORO.LBR", 12, "INITAPP", 7), 0);
    rt.cancel_program("NOT-LOADED.LBR", 14);
}

TEST_F(CoblibInFolder, ACallThatFindsNothingGivesBackTheFailedValue) {
    const coblib_services& rt = *services_with({"launcher"});
    for (const std::string name : {"MISSING.LBR", "MISSING", "MISSING.GNT"}) {
        uint16_t value = 0;
        EXPECT_EQ(rt.call_program(name.data(), name.size(), nullptr, 0, &value), 0) << name;
        EXPECT_EQ(value, failed_call) << name;
    }
    int result = 0;
    EXPECT_EQ(runtime_once().call("MISSING", nullptr, 0, &result), 0);
    EXPECT_EQ(result, failed_call);
}

TEST_F(CoblibInFolder, ProgramsRunningUnderTheRunTimeCallModulesByName) {
    folder_.copy(FIXTURE_MODULE, "seven.gnt");
    // Called only for its effect: it takes the library through COBRUN before the C API is used.
    services_with({"launcher"});
    int result = 0;
    EXPECT_EQ(runtime_once().call("SEVEN", nullptr, 0, &result), 1);
    EXPECT_EQ(result, 7);
    // Once loaded, the module is called again without another look.
    EXPECT_EQ(runtime_once().call("seven", nullptr, 0, &result), 1);
    EXPECT_EQ(result, 7);
}

TEST(CoblibServices, SplitAndJoinGoThroughTheSharedRoutines) {
    const coblib_services& rt = *services_with({"launcher"});
    const std::string name = pad("RURERORO.LBR", 64);
    std::string dir(64, '?'), file(12, '?'), spare(64, ' '), joined(64, '?');
    rt.split_file_name(name.data(), name.size(), {dir.data(), dir.size()},
                       {file.data(), file.size()}, {spare.data(), spare.size()});
    EXPECT_EQ(dir, pad("", 64));
    EXPECT_EQ(file, "RURERORO.LBR");
    rt.join_file_name({joined.data(), joined.size()}, dir.data(), 2, file.data(), file.size(),
                      "LBR", 3);
    EXPECT_EQ(joined, name);
}

}  // namespace
}  // namespace e2e
