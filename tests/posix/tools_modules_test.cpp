// INITAPP.GNT and PARMREAD.GNT as built, loaded with dlopen, over a fake of
// the run-time's C API that this executable exports to them.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runtime/posix/coblib_api.h"

namespace {

using Initapp = int (*)(uint8_t*, char*, const char*, const char*, const char*);
using Parmread = int (*)(uint8_t*, char*, const char*, const char*);

// The handle is never closed, so entry pointers that callers keep in static variables stay valid
// until the process ends.
void* entry_of(const char* module, const char* entry) {
    void* handle = dlopen(module, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        ADD_FAILURE() << dlerror();
        return nullptr;
    }
    return dlsym(handle, entry);
}

// For an all-blank field find_last_not_of gives npos, and adding 1 wraps it to 0, so the result is
// empty. "OAK  " at width 5 has its last non-blank at index 2 and gives 3 characters.
std::string trimmed(const char* field, size_t width) {
    std::string text(field, width);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The name is kept as the pointer that came in, not copied, so a test can check that the very
// field of its Items was handed over.
struct Opened {
    const char* name;
    size_t width;
};

// The library stays a pointer, to be compared by address, while the program is copied at its given
// width, so trailing blanks would show.
struct LibraryQuestion {
    const char* library;
    size_t library_width;
    std::string program;
};

// A test sets the folder, parmread_present and tools_members before the call; the vectors record
// what the modules asked for, in order.
struct FakeRuntime {
    std::string folder;
    bool parmread_present = true;
    std::set<std::string> tools_members;
    std::vector<std::string> calls;
    std::vector<Opened> opened;
    std::vector<LibraryQuestion> library_questions;
    std::vector<std::string> notes;
};

// The C functions below take no context argument, so they reach the running test's state through
// this pointer. It must be set before a module calls back, which SetUp does.
FakeRuntime* fake = nullptr;

}  // namespace

// Returns 1 when the program ran and 0 when it could not be called, in which case *result is left
// alone. The name is recorded before that choice, so an absent PARMREAD still counts as one call.
extern "C" int coblib_call(const char* name, void* const* items, size_t count, int* result) {
    fake->calls.push_back(name);
    if (std::string(name) != "PARMREAD" || !fake->parmread_present || count != 4) return 0;
    // Loaded at the first call that needs it and then kept for later tests; the count of 4 checked
    // above makes items[0] to items[3] readable.
    static const auto parmread = reinterpret_cast<Parmread>(entry_of(PARMREAD_GNT, "PARMREAD"));
    *result = parmread(static_cast<uint8_t*>(items[0]), static_cast<char*>(items[1]),
                       static_cast<const char*>(items[2]), static_cast<const char*>(items[3]));
    return 1;
}

extern "C" int coblib_open(const char* name, size_t width, int* fd) {
    fake->opened.push_back({name, width});
    *fd = open((fake->folder + "/" + trimmed(name, width)).c_str(), O_RDONLY);
    return *fd >= 0;
}

extern "C" void coblib_note(const char* line) { fake->notes.push_back(line); }

// The name is compared exactly at the width given: "OAKMAIN" with blanks after it would not match
// the member "OAKMAIN".
extern "C" int coblib_library_has(const char* library, size_t library_width, const char* program,
                                  size_t program_width) {
    fake->library_questions.push_back(
        {library, library_width, std::string(program, program_width)});
    return fake->tools_members.contains(std::string(program, program_width));
}

namespace {

constexpr char guard = '~';

// The items at their widths, each fenced by guard bytes.
struct Items {
    // Every member is made of single bytes, so there is no padding between them: a write one byte
    // past a field lands in the next fence, and memcmp over the whole struct compares only real
    // data.
    char fence0[8];
    uint8_t status;
    char fence1[8];
    char program[64];
    char fence2[8];
    char tag[32];
    char fence3[8];
    char tools_file[12];
    char fence4[8];
    char config_name[65];
    char fence5[8];
};

// Fills the rest with blanks and writes no terminating null, as the modules' fields are found by
// width. Text longer than the field is cut.
void put(char* field, size_t width, const std::string& text) {
    std::memset(field, ' ', width);
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

// The text must not be longer than width, or the unsigned subtraction wraps to a huge count.
std::string padded(const std::string& text, size_t width) {
    return text + std::string(width - text.size(), ' ');
}

bool fences_intact(const Items& items) {
    for (const char* fence :
         {items.fence0, items.fence1, items.fence2, items.fence3, items.fence4, items.fence5}) {
        for (size_t i = 0; i < 8; ++i) {
            if (fence[i] != guard) return false;
        }
    }
    return true;
}

// status is what the module stores in the status item, and result is what its entry returns. The
// two differ when the program is in the tools library: status 4, result 0.
struct Case {
    const char* name;
    std::optional<std::string> config;  // none: no configuration file
    std::string tag = "OAK";
    bool parmread_present = true;
    std::set<std::string> tools_members = {};
    uint8_t status;
    int result;
    std::string program;  // empty: the field must stay as it was
};

// GoogleTest finds this by the argument's type and prints the case's name instead of the object's
// raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The two long names sit on either side of the field's width: 64 characters are accepted and fill
// it without a terminator, 65 give status 1 and leave the field alone.
const Case cases[] = {
    {.name = "program_found",
     .config = "[OAK]\nprogram=OAKMAIN\n",
     .status = 0,
     .result = 0,
     .program = "OAKMAIN"},
    {.name = "program_in_tools_library",
     .config = "[OAK]\nprogram=OAKMAIN\n",
     .tools_members = {"OAKMAIN"},
     .status = 4,
     .result = 0,
     .program = "OAKMAIN"},
    {.name = "tag_padded_to_its_width",
     .config = "[LARKSPUR]\nprogram=LARKMAIN\n",
     .tag = padded("LARKSPUR", 32),
     .status = 0,
     .result = 0,
     .program = "LARKMAIN"},
    {.name = "name_fills_program_field",
     .config = "[OAK]\nprogram=" + std::string(64, 'P') + "\n",
     .status = 0,
     .result = 0,
     .program = std::string(64, 'P')},
    {.name = "no_section_for_tag",
     .config = "[LARKSPUR]\nprogram=LARKMAIN\n",
     .status = 1,
     .result = 1},
    {.name = "name_too_long",
     .config = "[OAK]\nprogram=" + std::string(65, 'P') + "\n",
     .status = 1,
     .result = 1},
    {.name = "empty_config", .config = "", .status = 1, .result = 1},
    {.name = "no_config", .status = 2, .result = 2},
    {.name = "no_parmread",
     .config = "[OAK]\nprogram=OAKMAIN\n",
     .parmread_present = false,
     .status = 3,
     .result = 3},
};

class Initial : public testing::TestWithParam<Case> {
protected:
    // Runs the modules against a fresh folder and fake. The tag is left as guard bytes, so each
    // test that calls a module with it must put one first.
    void SetUp() override {
        char folder[] = "/tmp/tools_test_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        runtime_.folder = folder;
        fake = &runtime_;
        // Must come before the fields are filled, since it covers the whole struct. The blank
        // status and "UNTOUCHED" are values no case expects from a module, so a missing or
        // unwanted write shows.
        std::memset(&items_, guard, sizeof items_);
        items_.status = ' ';
        put(items_.program, sizeof items_.program, "UNTOUCHED");
        put(items_.tools_file, sizeof items_.tools_file, "RURERORO.LBR");
        put(items_.config_name, sizeof items_.config_name, "ZIZERAZ.CFG");
    }
    void TearDown() override {
        fake = nullptr;
        std::system(("rm -rf " + runtime_.folder).c_str());
    }

    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // module opens it. Binary mode keeps the line ends as given.
    void write_config(const std::string& text) const {
        std::ofstream(runtime_.folder + "/ZIZERAZ.CFG", std::ios::binary) << text;
    }

    // INITAPP reaches PARMREAD by calling back into coblib_call above, so one call here runs both
    // modules over the same items.
    int call_initapp() {
        static const auto initapp = reinterpret_cast<Initapp>(entry_of(INITAPP_GNT, "INITAPP"));
        return initapp(&items_.status, items_.program, items_.tag, items_.tools_file,
                       items_.config_name);
    }

    FakeRuntime runtime_;
    Items items_;
};

TEST_P(Initial, GivesStatusProgramAndResult) {
    const Case& c = GetParam();
    if (c.config) write_config(*c.config);
    runtime_.parmread_present = c.parmread_present;
    runtime_.tools_members = c.tools_members;
    put(items_.tag, sizeof items_.tag, c.tag);
    // Taken after the tag is put, so the comparisons below show only what the module changed in
    // its input items.
    const Items before = items_;

    EXPECT_EQ(call_initapp(), c.result);

    EXPECT_EQ(items_.status, c.status);
    const std::string program = c.program.empty() ? "UNTOUCHED" : c.program;
    EXPECT_EQ(std::string(items_.program, 64), padded(program, 64));
    EXPECT_TRUE(fences_intact(items_));
    EXPECT_EQ(std::memcmp(items_.tag, before.tag, sizeof items_.tag), 0);
    EXPECT_EQ(std::memcmp(items_.tools_file, before.tools_file, sizeof items_.tools_file), 0);
    EXPECT_EQ(std::memcmp(items_.config_name, before.config_name, sizeof items_.config_name), 0);
    // Exactly one call is expected in every case, also when PARMREAD is absent or finds no
    // program.
    EXPECT_EQ(runtime_.calls, std::vector<std::string>{"PARMREAD"});
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Initial, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Shares the fixture but runs without a table case, so GetParam must not be called in these tests.
class InitialItems : public Initial {};

TEST_F(InitialItems, ConfigNameGoesToTheRunTimeInPlaceAtWidth65) {
    write_config("[OAK]\nprogram=OAKMAIN\n");
    put(items_.tag, sizeof items_.tag, "OAK");
    call_initapp();
    ASSERT_EQ(runtime_.opened.size(), 1u);
    // Both sides are pointers here, so this compares addresses: a copy of the name with equal text
    // would fail.
    EXPECT_EQ(runtime_.opened[0].name, items_.config_name);
    EXPECT_EQ(runtime_.opened[0].width, 65u);
}

TEST_F(InitialItems, ToolsLibraryIsAskedByFileNameAtWidth12ForTheTrimmedProgram) {
    write_config("[OAK]\nprogram=OAKMAIN\n");
    put(items_.tag, sizeof items_.tag, "OAK");
    call_initapp();
    ASSERT_EQ(runtime_.library_questions.size(), 1u);
    EXPECT_EQ(runtime_.library_questions[0].library, items_.tools_file);
    EXPECT_EQ(runtime_.library_questions[0].library_width, 12u);
    EXPECT_EQ(runtime_.library_questions[0].program, "OAKMAIN");
}

// Opening a folder read-only succeeds, so coblib_open answers 1 and status 2 has to come from what
// the module then does with the descriptor.
TEST_F(InitialItems, ConfigThatIsAFolderIsNotFound) {
    ASSERT_EQ(mkdir((runtime_.folder + "/ZIZERAZ.CFG").c_str(), 0700), 0);
    put(items_.tag, sizeof items_.tag, "OAK");
    EXPECT_EQ(call_initapp(), 2);
    EXPECT_EQ(items_.status, 2);
}

TEST_F(InitialItems, NoLibraryQuestionWithoutAProgram) {
    write_config("[LARKSPUR]\nprogram=LARKMAIN\n");
    put(items_.tag, sizeof items_.tag, "OAK");
    call_initapp();
    EXPECT_TRUE(runtime_.library_questions.empty());
}

// Items a caller did not hand over come as null pointers: the module gives
// back the failed-call value at once and touches nothing.
TEST_F(InitialItems, TooFewItemsFailAtOnce) {
    // The entries are called directly, not through coblib_call, so an empty call list at the end
    // shows that INITAPP gave up before asking for PARMREAD.
    static const auto initapp = reinterpret_cast<Initapp>(entry_of(INITAPP_GNT, "INITAPP"));
    static const auto parmread = reinterpret_cast<Parmread>(entry_of(PARMREAD_GNT, "PARMREAD"));
    write_config("[OAK]\nprogram=OAKMAIN\n");
    put(items_.tag, sizeof items_.tag, "OAK");
    const Items before = items_;
    EXPECT_EQ(initapp(nullptr, nullptr, nullptr, nullptr, nullptr), COBLIB_FAILED_CALL);
    // One missing item is enough, even the last, with the other pointers good.
    EXPECT_EQ(initapp(&items_.status, items_.program, items_.tag, items_.tools_file, nullptr),
              COBLIB_FAILED_CALL);
    EXPECT_EQ(parmread(nullptr, nullptr, nullptr, nullptr), COBLIB_FAILED_CALL);
    EXPECT_EQ(parmread(&items_.status, items_.program, items_.tag, nullptr), COBLIB_FAILED_CALL);
    EXPECT_EQ(std::memcmp(&items_, &before, sizeof items_), 0);
    EXPECT_TRUE(runtime_.calls.empty());
}

// PARMREAD returns the same value it stores, so one status serves for both checks.
struct ParmCase {
    const char* name;
    std::optional<std::string> config;
    uint8_t status;
    std::string program;  // empty: the field must stay as it was
};

const ParmCase parm_cases[] = {
    {"found", "[OAK]\nprogram=OAKMAIN\n", 0, "OAKMAIN"},
    {"no_program", "[OAK]\nprogram=\n", 1, ""},
    {"no_config", std::nullopt, 2, ""},
};

class ParmreadItems : public Initial {};

TEST_F(ParmreadItems, StatusAndResultAgreeAndTheProgramFieldIsWrittenOnlyOnSuccess) {
    static const auto parmread = reinterpret_cast<Parmread>(entry_of(PARMREAD_GNT, "PARMREAD"));
    for (const ParmCase& c : parm_cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so the file of an earlier case must go first, or "no_config"
        // would read the configuration that "no_program" left. The program and status are reset
        // for the same reason.
        std::remove((runtime_.folder + "/ZIZERAZ.CFG").c_str());
        if (c.config) write_config(*c.config);
        put(items_.tag, sizeof items_.tag, "OAK");
        put(items_.program, sizeof items_.program, "UNTOUCHED");
        items_.status = ' ';
        EXPECT_EQ(parmread(&items_.status, items_.program, items_.tag, items_.config_name),
                  c.status);
        EXPECT_EQ(items_.status, c.status);
        const std::string program = c.program.empty() ? "UNTOUCHED" : c.program;
        EXPECT_EQ(std::string(items_.program, 64), padded(program, 64));
        EXPECT_TRUE(fences_intact(items_));
    }
}

}  // namespace
