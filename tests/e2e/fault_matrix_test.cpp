// Bad input and faults, end to end: each case lays out an application folder
// with one thing wrong, runs launcher-a there and pins what the user sees,
// the exit status, and that the folder is left exactly as it was.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "runtime/posix/coblib_api.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/ar.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::ar::header;
using testing_support::ar::magic;
using testing_support::ar::member;

// One row of the matrix: how to lay the folder out, how to launch, and what must come back. Rows
// are written as aggregates, so the order of the fields matters: a row that sets a late field by
// position must also spell out those before it, which is why many rows repeat "/nonexistent",
// false and an empty shell text. Helpers that need only a late flag set it by name on a finished
// row.
struct FaultCase {
    // Becomes the test's name through INSTANTIATE_TEST_SUITE_P, so it must be unique in the matrix
    // and hold letters, digits and underscores only.
    std::string name;
    // Fills an empty Folder before the first snapshot is taken, so whatever it does counts as the
    // state the run must leave alone.
    std::function<void(const Folder&)> place;
    // What the launcher gets after its own name; the shell wrapper, when there is one, passes
    // these on unchanged.
    std::vector<std::string> args;
    // Compared byte for byte with standard output. Unlike err, it has no "@" replaced.
    std::string out;
    // Compared with standard error after each "@" has become the folder's canonical path. Unless
    // pins_tried_starts is set, the lines for starts that found nothing are first taken out of
    // what the run wrote, so such a row leaves them out here.
    std::string err;
    // The fixtures end with statuses of their own, which tells who ended the run: 9 goes with the
    // output of SHOW, 42 with that of FIXTURE_PROGRAM, 6 with the INT script, and 254 is
    // failed_call.
    int status;
    // PATH, with "@" standing for the case's folder.
    std::string path = "/nonexistent";
    // A file made unreadable: root reads it anyway.
    bool needs_unprivileged = false;
    // Shell commands run before the launcher in its process (limits, closed descriptors).
    std::string shell{};
    // When set, the run must end within this many seconds.
    int seconds = 0;
    // Preloads a library into the launcher, which a sanitizer build cannot.
    bool needs_preload = false;
    // Mounts in a namespace of its own, which needs root.
    bool needs_mounts = false;
    // Gives a file to another user, which needs root.
    bool needs_root = false;
    // The run-time's lines naming the places a start that found nothing
    // tried are pinned by the cases that set this; the others leave them out.
    bool pins_tried_starts = false;
};

// Takes the row by value and hands back the changed copy, so a row can be wrapped in place inside
// push_back without spelling out all the fields before pins_tried_starts.
FaultCase pinning_tried_starts(FaultCase c) {
    c.pins_tried_starts = true;
    return c;
}

// The run-time's line for a start that found nothing, in the case's folder.
std::string start_tried(const std::string& name, const std::string& files) {
    // The wording has to stay in step with without_tried_starts, which recognises the line by its
    // beginning, coblib: start and a quote, and by the words "not found; tried". If one changes
    // without the other, rows that do not pin the line start to fail. `files` is the list as
    // printed, with "@" for the folder and "; " between names.
    return "coblib: start \"" + name +
           "\" not found; tried the programs loaded (no library loaded); " + files +
           "; then each of these files under a name that matches without regard to case\n";
}

// Passed as the first argument, this makes the launcher tell its steps on standard output; rows
// that use it wrap what they expect in traced().
const std::string trace_switch = "/+T";
// What SHOW prints for the single argument a. Rows that expect it also expect status 9, so
// together they show that SHOW itself ran and that its result came through.
const std::string started_show = "SHOW got [a] in 01 words\n";
// A traced run begins with the echo of the application name and the tag, so the text expected of
// the steps after it is appended here.
std::string traced(const std::string& after_echo) { return echo("ZIZERAZ", "OAK") + after_echo; }

// The built modules are read on each call, not held in a constant, so a caller gets its own string
// to cut or wrap.
std::string initapp() { return read_file(INITAPP_GNT); }
std::string parmread() { return read_file(PARMREAD_GNT); }

// Builds an archive from two members that already carry their headers. The parameter names give
// the usual contents, but anything framed by member() will do: one row passes SEVEN.GNT as the
// second.
std::string tools_library(const std::string& initapp_member, const std::string& parmread_member) {
    return magic + initapp_member + parmread_member;
}

// The intact library, and the base for the damaged ones: library_faults cuts it short or swaps its
// first bytes, so that one thing is wrong at a time.
std::string tools_library() {
    return tools_library(member("INITAPP.GNT/", initapp()), member("PARMREAD.GNT/", parmread()));
}

// fs::remove returns false for a name that is not there and does not throw. That lets a library
// fault be placed both over RURERORO.LBR, which application() lays down, and at ZIZERAZ.LBR, where
// no file exists yet.
void remove_file(const Folder& folder, const std::string& name) { fs::remove(folder.at(name)); }

// The old file has to go first, since mkfifo fails on a name that exists. ASSERT_EQ leaves a
// function by a plain return, so this one and the lambdas that use it must return void.
void make_fifo(const Folder& folder, const std::string& name) {
    remove_file(folder, name);
    ASSERT_EQ(mkfifo(folder.at(name).c_str(), 0644), 0);
}

// Mode 0000 stops an ordinary user but not root, so a row that uses this also sets
// needs_unprivileged; otherwise it would fail when run by root.
void make_unreadable(const Folder& folder, const std::string& name) {
    fs::permissions(folder.at(name), fs::perms::none);
}

// A complete application folder whose configuration names SHOW for the tag OAK.
void application(const Folder& folder) {
    // SHOW is both the name in the configuration and the file copied next, so this folder taken as
    // it is runs to SHOW's output and status 9. Most faults start from here and then replace or
    // remove one file.
    lay_out(folder, "SHOW");
    folder.copy(cobol("SHOW"), "SHOW.GNT");
}

// An application folder whose tag names nothing, so that the fallback runs;
// PARMREAD says why on standard error.
const std::string no_section_for_oak = no_section_for("OAK");

// The second write replaces the configuration that application() made: it now has a section ELM
// and none for OAK, the tag the launcher runs with. SHOW.GNT is still there, so a run that printed
// SHOW's line would have used the wrong section.
void falling_back(const Folder& folder) {
    application(folder);
    folder.write("ZIZERAZ.CFG", "[ELM]\nprogram=SHOW\n");
}

// Prints the count and the text of its arguments and ends with 6, a status the other fixtures do
// not use, so a row can tell that the fallback reached the INT file.
const std::string int_script = "#!/bin/sh\necho \"INT got $#: $*\"\nexit 6\n";

// One way a library file can be wrong; `why` follows "coblib: <kind> <file>: ".
struct LibraryFault {
    // Only the ending of a test name: add_library_cases puts ToolsLibrary or ApplicationLibrary
    // before it, so one entry here yields two rows.
    std::string name;
    // Takes the file name as a parameter, because the same damage is done once to RURERORO.LBR and
    // once to ZIZERAZ.LBR.
    std::function<void(const Folder&, const std::string& file)> place;
    // The words that open the message: "corrupt library" when the content is at fault, "cannot
    // read library" when the file is empty or cannot be read as a file.
    std::string kind;
    // The rest of the message, after the file name and a colon; the row adds the line end.
    std::string why;
    // Copied into the needs_unprivileged of both rows made from this fault.
    bool needs_unprivileged = false;
};

// Gives a placing function that writes fixed content. The content is captured by copy, since
// callers pass temporaries that are gone long before the test runs the function.
std::function<void(const Folder&, const std::string&)> bytes(const std::string& content) {
    return
        [content](const Folder& folder, const std::string& file) { folder.write(file, content); };
}

// Builds the damaged libraries with offsets that can be checked by hand: the magic takes 8 bytes
// and a member header 60, with its size field 48 bytes in. The first header is therefore at offset
// 8 and its size at 8 + 48 = 56, the number most of these messages name.
std::vector<LibraryFault> library_faults() {
    std::vector<LibraryFault> faults;
    const std::string good = tools_library();
    struct Field {
        const char* name;
        size_t at;
    };
    // Where each field of an ar member header begins: name, date, owner, group, mode, size and the
    // two closing bytes, 60 bytes in all.
    const Field fields[] = {{"Name", 0},  {"Date", 16}, {"Owner", 28},     {"Group", 34},
                            {"Mode", 40}, {"Size", 48}, {"Terminator", 58}};
    // Cuts the archive one byte into each field. For Size that keeps 8 + 48 + 1 = 57 bytes, of
    // which 49 belong to the header, hence "49 left"; for Terminator 59 are left, one short of the
    // 60 needed.
    for (const Field& field : fields) {
        faults.push_back({std::string("TruncatedInMember") + field.name,
                          bytes(good.substr(0, magic.size() + field.at + 1)), "corrupt library",
                          "member header at offset 8: needs 60 bytes, " +
                              std::to_string(field.at + 1) + " left"});
    }
    // The size is taken from the built module, since the message quotes the field and its digits
    // change with the build.
    const std::string initapp_size = std::to_string(initapp().size());
    // Keeps the magic, a whole header and 10 bytes of data, 78 bytes in all. The header itself
    // reads well, so the fault can be found only by comparing its size with what is left of the
    // file.
    faults.push_back(
        {"TruncatedInMemberData", bytes(good.substr(0, magic.size() + 60 + 10)), "corrupt library",
         "member size \"" + initapp_size + "\" at offset 56: runs past the end of the archive"});
    // The false magic is as long as the real one, so nothing after it moves and the magic is the
    // one thing wrong. The message shows the line end found as \x0a.
    faults.push_back({"BadMagic", bytes("!<ARCH>\n" + good.substr(magic.size())), "corrupt library",
                      "archive magic \"!<ARCH>\\x0a\" at offset 0: not \"!<arch>\\n\""});
    // A good second member follows the damaged first one, so a reader that skipped the bad header
    // would still find something to load.
    const std::string parmread_member = member("PARMREAD.GNT/", parmread());
    // Keeps the module's real bytes under a header whose size text is given. The captured
    // references end with this function, but the whole content is put together at the call and
    // copied by bytes(), so the placing function does not depend on them.
    auto sized = [&](const std::string& size) {
        return bytes(magic + header("INITAPP.GNT/", size) + initapp() + parmread_member);
    };
    // The text starts with digits, so a parser that stopped at the first other character would
    // read 12 and miss the fault.
    faults.push_back({"SizeNotANumber", sized("12x"), "corrupt library",
                      "member size \"12x\" at offset 56: not a decimal number"});
    // Ten digits fill the size field completely. This value is refused as a number, before it is
    // compared with the length of the archive.
    faults.push_back({"SizeTooLargeForAnyFile", sized("9999999999"), "corrupt library",
                      "member size \"9999999999\" at offset 56: too large"});
    // One digit shorter than the row before: 999999999 is accepted as a size and is refused only
    // because the archive ends sooner. The two rows pin on which side of the limit each message
    // falls.
    faults.push_back({"SizeBeyondTheEnd", sized("999999999"), "corrupt library",
                      "member size \"999999999\" at offset 56: runs past the end of the archive"});
    // "/40" points 40 bytes into the long-name table, which holds only the 13 bytes of
    // "INITAPP.GNT/" and its line end. Members start on even offsets, so the next header is at 8 +
    // 60 + 13 + 1 = 82, the offset in the message.
    faults.push_back(
        {"LongNameOutsideTheNameTable",
         bytes(magic + member("//", "INITAPP.GNT/\n") + member("/40", initapp()) + parmread_member),
         "corrupt library", "member name \"/40\" at offset 82: beyond the long-name table"});
    // The table holds 300 letters, a slash and a line end, 302 bytes and already even, so the
    // member that uses it starts at 8 + 60 + 302 = 370. Its offset into the table is valid; it is
    // the length of the name found there that is refused.
    faults.push_back({"NameLongerThanAnyField",
                      bytes(magic + member("//", std::string(300, 'N') + "/\n") +
                            member("/0", initapp()) + parmread_member),
                      "corrupt library", "member name \"/0\" at offset 370: long name too long"});
    // The name is written as two literals because A is a hexadecimal digit: in one literal, \x01
    // would take the A of APP into the escape. The message has to show the byte as \x01 and not
    // send it raw to the user's terminal.
    faults.push_back({"NameWithAControlByte",
                      bytes(magic +
                            member("INIT\x01"
                                   "APP.GNT/",
                                   initapp()) +
                            parmread_member),
                      "corrupt library",
                      "member name \"INIT\\x01APP.GNT/\" at offset 8: holds a control byte"});
    faults.push_back({"Empty", bytes(""), "cannot read library", "empty"});
    faults.push_back({"ADirectory",
                      [](const Folder& folder, const std::string& file) {
                          // A folder cannot be made over an existing file, and when this stands
                          // for the tools library application() has already put one there.
                          remove_file(folder, file);
                          folder.make_dir(file);
                      },
                      "cannot read library", "Is a directory"});
    // Opening a FIFO to read normally waits for a writer, and none ever comes here, so the row
    // also shows that the run ends with a message and does not hang.
    faults.push_back({"AFifo", make_fifo, "cannot read library", "not a regular file"});
    faults.push_back({"Unreadable",
                      [good](const Folder& folder, const std::string& file) {
                          // The content is the good library, so the mode alone can cause the
                          // failure.
                          folder.write(file, good);
                          make_unreadable(folder, file);
                      },
                      "cannot read library", "Permission denied", true});
    // The vector goes to add_library_cases, which copies each fault into its two placing
    // functions, so these can outlive it.
    return faults;
}

// Each library fault, once as the tools library and once as the application library.
void add_library_cases(std::vector<FaultCase>& cases) {
    // The two rows differ in what survives the fault. Without its tools library the launcher ends
    // with failed_call and a report. With a bad application library the run still reaches the
    // folder's INT file and takes its status, 6.
    for (const LibraryFault& fault : library_faults()) {
        cases.push_back(
            {"ToolsLibrary" + fault.name,
             [fault](const Folder& folder) {
                 // The whole application comes first and the fault second, because the fault
                 // overwrites, removes or replaces the library laid down before it.
                 application(folder);
                 fault.place(folder, "RURERORO.LBR");
             },
             {trace_switch, "a"},
             traced(line_of("Cannot find ", "RURERORO.LBR", 64) + no_initapp +
                    fallback_without_library() + report(tools_missing, nullptr, "ZIZERAZ.LBR")),
             "coblib: " + fault.kind + " RURERORO.LBR: " + fault.why + "\n",
             failed_call,
             "/nonexistent",
             fault.needs_unprivileged});
        // The fallback goes on past the library to the folder's INT, which
        // starts: what the GNT's start tried goes unsaid.
        cases.push_back(pinning_tried_starts(
            {"ApplicationLibrary" + fault.name,
             [fault](const Folder& folder) {
                 // The configuration without a section for OAK makes the run fall back to the
                 // application's own names, which is what leads it to ZIZERAZ.LBR and then
                 // ZIZERAZ.INT.
                 falling_back(folder);
                 folder.write("ZIZERAZ.INT", int_script, true);
                 fault.place(folder, "ZIZERAZ.LBR");
             },
             {trace_switch, "a"},
             traced("Initial program has not been defined\n" + fallback_without_library() +
                    "INT got 1: a\n"),
             no_section_for_oak + "coblib: " + fault.kind + " ZIZERAZ.LBR: " + fault.why + "\n",
             6,
             "/nonexistent",
             fault.needs_unprivileged}));
    }
}

// Here the libraries are well formed and it is the content of a member that cannot be used, so the
// messages name the member, not the library.
void add_member_cases(std::vector<FaultCase>& cases) {
    auto with_tools = [](const std::string& initapp_member, const std::string& parmread_member) {
        // Captured by copy, because the placing function runs in the test, after this function and
        // its strings are gone.
        return [=](const Folder& folder) {
            application(folder);
            folder.write("RURERORO.LBR", tools_library(initapp_member, parmread_member));
        };
    };
    // In each tools row one member is good and the other is at fault, so the expected trace shows
    // which of the two the launcher stopped at.
    const std::string good_initapp = member("INITAPP.GNT/", initapp());
    const std::string good_parmread = member("PARMREAD.GNT/", parmread());
    const std::string tools_failed_report = report(tools_missing, nullptr, "ZIZERAZ.LBR");
    // INITAPP is sound, so this run gets as far as PARMREAD. The module stored under that name is
    // real and loads, but has no entry called PARMREAD, which is told differently from content
    // that is no module at all.
    cases.push_back(
        {"ToolsMemberWithoutItsEntry",
         with_tools(good_initapp, member("PARMREAD.GNT/", read_file(FIXTURE_MODULE))),
         {trace_switch, "a"},
         traced("Cannot find PARMREAD.GNT\n" + fallback_without_library() + tools_failed_report),
         "coblib: cannot load PARMREAD.GNT: no entry named after the program\n",
         failed_call});
    cases.push_back({"ToolsMemberNeitherModuleNorExecutable",
                     with_tools(member("INITAPP.GNT/", "text\n"), good_parmread),
                     {trace_switch, "a"},
                     traced(no_initapp + fallback_without_library() + tools_failed_report),
                     "coblib: cannot load INITAPP.GNT: neither a module nor an executable\n",
                     failed_call});
    // FIXTURE_PROGRAM can be started but not called. The launcher calls INITAPP, so a valid
    // program in its place is still an error, with wording of its own.
    cases.push_back({"ToolsMemberAnExecutable",
                     with_tools(member("INITAPP.GNT/", read_file(FIXTURE_PROGRAM)), good_parmread),
                     {trace_switch, "a"},
                     traced(no_initapp + fallback_without_library() + tools_failed_report),
                     "coblib: cannot call INITAPP.GNT: an executable can only be started\n",
                     failed_call});
    // The application library loads, so the run's return code is 0 and the status 1.
    auto with_application_member = [](const std::string& content) {
        return [=](const Folder& folder) {
            // Unlike the library rows, no INT file is added, so once the member is refused nothing
            // is left to start and the run ends with its report.
            falling_back(folder);
            folder.write("ZIZERAZ.LBR", magic + member("ZIZERAZ.GNT/", content));
        };
    };
    // The expected text uses fallback_attempts() here and fallback_without_library() in the
    // library rows: the archive itself opens, so the trace goes on to the attempts inside it.
    const std::string application_report =
        traced("Initial program has not been defined\n" + fallback_attempts() +
               report(no_program_for_tag, nullptr, "ZIZERAZ.LBR"));
    cases.push_back(
        {"ApplicationMemberWithoutItsEntry",
         with_application_member(read_file(FIXTURE_MODULE)),
         {trace_switch},
         application_report,
         no_section_for_oak + "coblib: cannot load ZIZERAZ.GNT: no entry named after the program\n",
         1});
    cases.push_back({"ApplicationMemberNeitherModuleNorExecutable",
                     with_application_member("text\n"),
                     {trace_switch},
                     application_report,
                     no_section_for_oak +
                         "coblib: cannot load ZIZERAZ.GNT: neither a module nor an executable\n",
                     1});
}

// Covers what the launcher does before the run-time exists. With the run-time refused there is no
// trace on standard output even when the switch is given, and the status is 4. Rows that do load
// it run SHOW and end with 9.
void add_runtime_cases(std::vector<FaultCase>& cases) {
    auto with_runtime = [](const std::function<void(const Folder&)>& place) {
        // The good COBLIB.DLE is removed before `place` runs, so a row decides alone whether there
        // is one, under what name, and whether it is a file or a link.
        return [=](const Folder& folder) {
            application(folder);
            remove_file(folder, "COBLIB.DLE");
            place(folder);
        };
    };
    // The first line is the system's own; the second says why the file found was refused.
    auto refused = [](const std::string& why) { return not_installed + "coblib: " + why + "\n"; };
    // These files carry the right name but cannot be loaded. The launcher finds them as
    // ./COBLIB.DLE, in the folder it is run in, since PATH names a place that does not exist.
    const struct {
        const char* name;
        std::function<void(const Folder&)> place;
        std::string why;
        bool needs_unprivileged;
    } faults[] = {
        {"Empty", [](const Folder& f) { f.write("COBLIB.DLE", ""); },
         "cannot load ./COBLIB.DLE: not a shared object", false},
        {"Garbage", [](const Folder& f) { f.write("COBLIB.DLE", std::string(4096, '\xa5')); },
         "cannot load ./COBLIB.DLE: not a shared object", false},
        {"WithoutItsEntry", [](const Folder& f) { f.copy(FIXTURE_MODULE, "COBLIB.DLE"); },
         "cannot load ./COBLIB.DLE: it has no run-time entry", false},
        // The loader would touch pages past the end of the file: SIGBUS.
        {"CutShortInItsHeaders",
         [](const Folder& f) { f.write("COBLIB.DLE", read_file(COBLIB_DLE).substr(0, 1000)); },
         "cannot load ./COBLIB.DLE: cut short", false},
        // Found by the fuzzer: the extent check divided by the size of a program header.
        {"WithoutProgramHeaders",
         [](const Folder& f) {
             // In a 64-bit ELF header, bytes 54 and 55 give the size of a program header and 56
             // and 57 their number. Four zero bytes from 54 clear both and keep the file's length
             // and its other bytes.
             f.write("COBLIB.DLE", read_file(COBLIB_DLE).replace(54, 4, 4, '\0'));
         },
         "cannot load ./COBLIB.DLE: not a shared object", false},
        {"CutShortInsideItsCode",
         [](const Folder& f) { f.write("COBLIB.DLE", read_file(COBLIB_DLE).substr(0, 16384)); },
         "cannot load ./COBLIB.DLE: cut short", false},
        {"Unreadable",
         [](const Folder& f) {
             // Copies the real run-time and takes its mode away, so that a refusal can only come
             // from the mode.
             f.copy(COBLIB_DLE, "COBLIB.DLE");
             make_unreadable(f, "COBLIB.DLE");
         },
         "cannot load ./COBLIB.DLE: Permission denied", true},
    };
    for (const auto& fault : faults) {
        // The field after the path is needs_unprivileged, which is why the default path is written
        // out here.
        cases.push_back({std::string("Runtime") + fault.name,
                         with_runtime(fault.place),
                         {trace_switch, "a"},
                         "",
                         refused(fault.why),
                         4,
                         "/nonexistent",
                         fault.needs_unprivileged});
    }
    // Not a file the search takes: nothing was found, so there is nothing to say why.
    const struct {
        // In contrast to the faults above, these expect the not_installed text alone, with no
        // second line that gives a reason.
        const char* name;
        std::function<void(const Folder&)> place;
    } not_files[] = {
        {"ADirectory", [](const Folder& f) { f.make_dir("COBLIB.DLE"); }},
        {"AFifo", [](const Folder& f) { make_fifo(f, "COBLIB.DLE"); }},
    };
    for (const auto& fault : not_files) {
        cases.push_back({std::string("Runtime") + fault.name,
                         with_runtime(fault.place),
                         {trace_switch, "a"},
                         "",
                         not_installed,
                         4});
    }
    // No COBLIB.DLE in capitals is left in the folder, so the run can succeed only if the search
    // matches the name without regard to case. SHOW's output and status 9 show that it did.
    cases.push_back({"RuntimeNamedInLowerCase",
                     with_runtime([](const Folder& f) { f.copy(COBLIB_DLE, "coblib.dle"); }),
                     {"a"},
                     started_show,
                     "",
                     9});
    // Code anyone but root and the user could have replaced is not loaded,
    // judged by the file's real path ("@" in the reason: the case's folder).
    const auto with_mode = [](fs::perms mode) {
        // The option add puts the given bit on top of the mode the copy has. Without it the mode
        // would become just that bit, and the owner could no longer read the file.
        return [=](const Folder& f) {
            f.copy(COBLIB_DLE, "COBLIB.DLE");
            fs::permissions(f.at("COBLIB.DLE"), mode, fs::perm_options::add);
        };
    };
    const auto linked_into = [](fs::perms mode, bool sticky) {
        // The file's own mode is left as copied; it is the folder behind the link that is opened
        // to all. The link's text is relative to the folder that holds the link. The bits are set
        // with permissions(), since the process's umask would trim them from a newly made folder.
        return [=](const Folder& f) {
            f.make_dir("pub");
            f.copy(COBLIB_DLE, "pub/COBLIB.DLE");
            fs::permissions(f.at("pub"), sticky ? mode | fs::perms::sticky_bit : mode);
            fs::create_symlink("pub/COBLIB.DLE", f.at("COBLIB.DLE"));
        };
    };
    const auto owned_by_another = [](const std::string& what) {
        // `what` is either the file or the folder rt around it. Ownership changes before the link
        // is made, so the link keeps the user who runs the test as its owner, and what the
        // messages blame is the target or its folder.
        return [=](const Folder& f) {
            f.make_dir("rt");
            f.copy(COBLIB_DLE, "rt/COBLIB.DLE");
            ASSERT_EQ(chown(f.at(what).c_str(), 65534, 65534), 0);
            fs::create_symlink("rt/COBLIB.DLE", f.at("COBLIB.DLE"));
        };
    };
    // "@/pub" and "@/rt" in these reasons become the canonical path of the test's folder, while
    // ./COBLIB.DLE stays as the launcher found it: a message names the path used and the place at
    // fault.
    const struct {
        const char* name;
        std::function<void(const Folder&)> place;
        std::string why;
        bool needs_root;
    } untrusted[] = {
        {"WritableByAnyone", with_mode(fs::perms::others_write),
         "not loading ./COBLIB.DLE: it may be written by anyone", false},
        {"WritableByItsGroup", with_mode(fs::perms::group_write),
         "not loading ./COBLIB.DLE: it may be written by its group", false},
        {"LinkedIntoAFolderAnyoneMayWrite", linked_into(fs::perms::all, false),
         "not loading ./COBLIB.DLE: the folder @/pub may be written by anyone and has no sticky "
         "bit",
         false},
        {"OwnedByAnotherUser", owned_by_another("rt/COBLIB.DLE"),
         "not loading ./COBLIB.DLE: it is owned by user 65534, neither root nor you", true},
        {"InAFolderOwnedByAnotherUser", owned_by_another("rt"),
         "not loading ./COBLIB.DLE: the folder @/rt is owned by user 65534, neither root nor you",
         true},
    };
    for (const auto& fault : untrusted) {
        // needs_root lies well after the status in the struct, so it is set by name and the fields
        // between keep their defaults.
        FaultCase c{std::string("Runtime") + fault.name,
                    with_runtime(fault.place),
                    {"a"},
                    "",
                    refused(fault.why),
                    4};
        c.needs_root = fault.needs_root;
        cases.push_back(c);
    }
    // The counterpart of LinkedIntoAFolderAnyoneMayWrite: the same link and folder with the sticky
    // bit added, 1777 where that row has 0777. In a sticky folder a user cannot remove or rename
    // another's file, so this one loads and SHOW runs.
    cases.push_back({"RuntimeLinkedIntoAStickyFolderAnyoneMayWrite",
                     with_runtime(linked_into(fs::perms::all, true)),
                     {"a"},
                     started_show,
                     "",
                     9});
    // Reaches the folder rt through PATH, with no link in between. The messages therefore say
    // rt/COBLIB.DLE, not ./COBLIB.DLE.
    auto in_folder_rt = [=](fs::perms mode) {
        return with_runtime([=](const Folder& f) {
            f.make_dir("rt");
            f.copy(COBLIB_DLE, "rt/COBLIB.DLE");
            fs::permissions(f.at("rt"), mode);
        });
    };
    // PATH is the relative entry rt, which counts from the application folder the launcher runs
    // in.
    cases.push_back({"RuntimeInAFolderAnyoneMayWrite",
                     in_folder_rt(fs::perms::all),
                     {"a"},
                     "",
                     refused("not loading rt/COBLIB.DLE: the folder @/rt may be written by "
                             "anyone and has no sticky bit"),
                     4,
                     "rt"});
    cases.push_back({"RuntimeInAStickyFolderAnyoneMayWrite",
                     in_folder_rt(fs::perms::all | fs::perms::sticky_bit),
                     {"a"},
                     started_show,
                     "",
                     9,
                     "rt"});
    // The run-time holds no descriptor of its own: under the smallest limit
    // it binds, and each file it cannot open is named with the reason.
    cases.push_back({"RuntimeUnderALimitOfFourDescriptors",
                     application,
                     {"a"},
                     report(tools_missing, nullptr, "ZIZERAZ.LBR"),
                     "coblib: cannot load INITAPP.GNT: Too many open files\n",
                     failed_call,
                     "/nonexistent",
                     false,
                     "exec 3>&-; ulimit -n 4"});
    // The other build differs in two ways the message must name: a version one higher, and a
    // service table larger by one pointer. Both numbers are worked out from this build's header,
    // so the row stays right when the table grows.
    cases.push_back(
        {"RuntimeOfAnotherBuild",
         with_runtime([](const Folder& f) { f.copy(FIXTURE_OTHER_RUNTIME, "COBLIB.DLE"); }),
         {"a"},
         "",
         refused("the run-time's services are version " +
                 std::to_string(COBLIB_SERVICES_VERSION + 1) + " (" +
                 std::to_string(sizeof(coblib_services) + sizeof(void*)) +
                 " bytes), this launcher's version " + std::to_string(COBLIB_SERVICES_VERSION) +
                 " (" + std::to_string(sizeof(coblib_services)) + " bytes)"),
         4});
}

// Rows about the configuration file. A file that cannot be read gives the same trace and report as
// a missing one, a file that can be read but names no program gives another, and the reason
// follows on standard error.
void add_config_cases(std::vector<FaultCase>& cases) {
    auto with_config = [](const std::function<void(const Folder&)>& place) {
        // The application is complete before `place` runs, so a row may damage the existing
        // ZIZERAZ.CFG or replace it.
        return [=](const Folder& folder) {
            application(folder);
            place(folder);
        };
    };
    // The outer lambda refers to with_config, which is fine while rows are being built; the inner
    // one keeps its own copy of the text for the time the test runs.
    auto config_text = [&](const std::string& text) {
        return with_config([=](const Folder& f) { f.write("ZIZERAZ.CFG", text); });
    };
    // What the trace shows when the configuration cannot be read at all.
    const std::string not_found =
        traced(line_of("Cannot find ", "ZIZERAZ.CFG", 65) + fallback_without_library() +
               report(config_missing, nullptr, "ZIZERAZ.LBR"));
    // What the trace shows when the file was read but gave no program for OAK, be it for want of a
    // section or because of a mistyped line.
    const std::string no_program =
        traced("Initial program has not been defined\n" + fallback_without_library() +
               report(no_program_for_tag, nullptr, "ZIZERAZ.LBR"));
    const std::vector<std::string> args = {trace_switch, "a"};
    auto cannot_read = [](const std::string& why) {
        return "coblib: cannot read ZIZERAZ.CFG: " + why + "\n";
    };
    // Shared opening of the messages about a bad line inside the section; the row adds the line
    // number and what is wrong there.
    const std::string no_program_for_oak = "coblib: no program for the tag OAK in ZIZERAZ.CFG: ";
    cases.push_back({"ConfigUnreadable",
                     with_config([](const Folder& f) { make_unreadable(f, "ZIZERAZ.CFG"); }), args,
                     not_found, cannot_read("Permission denied"), failed_call, "/nonexistent",
                     true});
    cases.push_back({"ConfigADirectory", with_config([](const Folder& f) {
                         remove_file(f, "ZIZERAZ.CFG");
                         f.make_dir("ZIZERAZ.CFG");
                     }),
                     args, not_found, cannot_read("Is a directory"), failed_call});
    // As with the libraries, the FIFO has no writer, so the run has to refuse it by its kind and
    // not wait for text.
    cases.push_back({"ConfigAFifo",
                     with_config([](const Folder& f) { make_fifo(f, "ZIZERAZ.CFG"); }), args,
                     not_found, cannot_read("not a regular file"), failed_call});
    // An executable in place of text: nothing in it opens a section for OAK, so it is told in the
    // same words as an ordinary file without that section.
    cases.push_back({"ConfigBinary",
                     with_config([](const Folder& f) { f.copy(FIXTURE_PROGRAM, "ZIZERAZ.CFG"); }),
                     args, no_program, no_section_for_oak, failed_call});
    // Two lines of more than a million characters, one of plain text and one a comment, stand
    // before the section. Both must be passed over whole: a reader with a fixed line buffer could
    // take the tail of one for a line of its own.
    cases.push_back({"ConfigVeryLongLines",
                     config_text(std::string(1 << 20, 'x') + "\n;" + std::string(1 << 20, ';') +
                                 "\n[OAK]\nprogram=SHOW\n"),
                     args, traced(started_show), "", 9});
    // Read up to the answer, never to the end: 64 GB scanned would take a minute.
    cases.push_back({"ConfigSparse64GBWithTheAnswerFirst",
                     with_config([](const Folder& f) {
                         // The answer is in the first lines and the rest is added by enlarging the
                         // file, without writing the bytes. uintmax_t is needed, as 64 << 30 does
                         // not fit an int. snapshot() compares a file this large by size and time.
                         f.write("ZIZERAZ.CFG", "[OAK]\nprogram=SHOW\n");
                         fs::resize_file(f.at("ZIZERAZ.CFG"), uintmax_t{64} << 30);
                     }),
                     {"a"},
                     started_show,
                     "",
                     9,
                     "/nonexistent",
                     false,
                     "",
                     10});
    // The last line ends with the file and has no line end, so the key must still be taken.
    cases.push_back({"ConfigWithoutAFinalLineEnd", config_text("[OAK]\nprogram=SHOW"), args,
                     traced(started_show), "", 9});
    cases.push_back({"ConfigWithCrLf", config_text("[OAK]\r\nprogram=SHOW\r\n"), args,
                     traced(started_show), "", 9});
    // 65 characters are one more than the field takes. ConfigValueFillingItsField, further down,
    // has 64 and gets past this check, so the two rows together fix the limit.
    cases.push_back({"ConfigValueLongerThanItsField",
                     config_text("[OAK]\nprogram=" + std::string(65, 'P') + "\n"), args, no_program,
                     no_program_for_oak + "line 2: program name longer than its field\n",
                     failed_call});
    // Mistyped lines are named by their line, and what is wrong with them.
    cases.push_back(
        {"ConfigHeaderWithoutItsBracket", config_text("[OAK\nprogram=SHOW\n"), args, no_program,
         no_program_for_oak + "line 1: section header without its closing ]\n", failed_call});
    // The key is misspelt on purpose, and the message must repeat it as written.
    cases.push_back(
        {"ConfigKeyMistyped", config_text("[OAK]\nprogam=SHOW\n"), args, no_program,
         no_program_for_oak + "line 2: unknown key progam; the keys are program and library\n",
         failed_call});
    cases.push_back(
        {"ConfigKeyWithAColon", config_text("[OAK]\n; main\nprogram: SHOW\n"), args, no_program,
         no_program_for_oak + "line 3: no '=' in the line: a key is written key=value\n",
         failed_call});
    // Everything a reader should forgive, in one file: a UTF-8 byte order mark before the first
    // line, CR LF endings, blanks inside the brackets, a tag in lower case, tabs around the key
    // and value, and a program name in lower case with its extension.
    cases.push_back({"ConfigWithMarkTabsBlanksLowerCaseAndExtension",
                     config_text("\xEF\xBB\xBF; apps\r\n[ oak ]\r\n\tprogram =\tshow.gnt\r\n"),
                     args, traced(started_show), "", 9});
    // A main built to run by hand (cobc -x): started, its CALLs cannot see
    // the libraries loaded for it, which is told; with none, nothing is.
    auto executable_main = [&](const std::string& config) {
        // SHOW.GNT becomes a program built as an executable from the same COBOL source name, and
        // SUBS.LBR is there in both rows. They differ only in whether the configuration lists that
        // library.
        return with_config([=](const Folder& f) {
            f.copy(cobol("exec/SHOW"), "SHOW.GNT");
            f.copy(TOOLS_LIBRARY, "SUBS.LBR");
            f.write("ZIZERAZ.CFG", config);
        });
    };
    // The library is named, so the warning is due, but it is a warning only: the program still
    // runs and its output and status stand.
    cases.push_back(
        {"ConfigNamingAnExecutableOnLibcobWithALibrary",
         executable_main("[OAK]\nprogram=SHOW\nlibrary=SUBS.LBR\n"),
         {"a"},
         started_show,
         "coblib: SHOW.GNT is an executable on libcob: its CALLs go to its own libcob, which "
         "does not see the libraries loaded for it (SUBS.LBR); cobc -m builds a program the "
         "launcher runs\n",
         9});
    // The same folder without the library line: with nothing loaded for the program, there is
    // nothing to warn of and standard error stays empty.
    cases.push_back({"ConfigNamingAnExecutableOnLibcob",
                     executable_main("[OAK]\nprogram=SHOW\n"),
                     {"a"},
                     started_show,
                     "",
                     9});
    // A program named nowhere, and no configuration file: where each was
    // looked for, once nothing started.
    cases.push_back(pinning_tried_starts(
        {"ProgramNamedNowhere",
         config_text("[OAK]\nprogram=GRDMAYN\n"),
         {"a"},
         report({"  initial program not found", "  application library/program not found"},
                "GRDMAYN", ""),
         start_tried("GRDMAYN", "@/GRDMAYN.GNT; @/GRDMAYN.INT"),
         1}));
    cases.push_back(pinning_tried_starts(
        {"ConfigMissing",
         with_config([](const Folder& f) { remove_file(f, "ZIZERAZ.CFG"); }),
         {"a"},
         report(config_missing, nullptr, "ZIZERAZ.LBR"),
         "coblib: no configuration file ZIZERAZ.CFG: looked for @/ZIZERAZ.CFG, and a name that "
         "matches it without regard to case\n" +
             start_tried("ZIZERAZ.GNT", "@/ZIZERAZ.GNT") +
             start_tried("ZIZERAZ.INT", "@/ZIZERAZ.INT"),
         failed_call}));
    // A name that fills its field is taken, and then not found.
    const std::string filling(64, 'P');
    // The 64 letters pass as a name, and the failure comes later, as for any program that is not
    // there: status 1 and a report with the name in full. The run-time's line on the places tried
    // is filtered out, since this row does not pin it, which leaves the expected error text empty.
    cases.push_back(
        {"ConfigValueFillingItsField", config_text("[OAK]\nprogram=" + filling + "\n"), args,
         traced(report({"  initial program not found", "  application library/program not found"},
                       filling.c_str(), "")),
         "", 1});
}

// Rows that vary PATH alone. The outcome depends on whether some entry leads to the folder rt:
// without one the launcher ends with 4, with one SHOW runs.
void add_path_cases(std::vector<FaultCase>& cases) {
    // The run-time only in the folder's subfolder rt, so that PATH decides.
    auto on_path = [](const Folder& folder) {
        // The copy in the application folder is removed because the launcher looks there as well
        // and would find it whatever PATH says.
        application(folder);
        remove_file(folder, "COBLIB.DLE");
        folder.make_dir("rt");
        folder.copy(COBLIB_DLE, "rt/COBLIB.DLE");
    };
    std::string very_long;
    // 5000 entries that do not exist, then one whose name of 5000 letters is longer than Linux
    // allows for a path, then the right folder. In all that is over 93,000 characters, and since
    // the good entry comes last, the search must neither cut PATH short nor give up at the entry
    // that is too long.
    for (int i = 0; i < 5000; ++i) very_long += "/nonexistent/" + std::to_string(i) + ":";
    very_long += "/" + std::string(5000, 'd') + ":@/rt";
    // An empty PATH has no entries to search, and the application folder no longer holds the
    // run-time.
    cases.push_back({"PathEmpty", on_path, {"a"}, "", not_installed, 4, ""});
    cases.push_back({"PathOnlyEmptyAndMissingEntries",
                     on_path,
                     {"a"},
                     "",
                     not_installed,
                     4,
                     "::/nonexistent:missing:"});
    // The list of the row before with rt added near its end. Empty entries and missing folders
    // must be stepped over, not end the search.
    cases.push_back({"PathEmptyRelativeAndMissingEntries",
                     on_path,
                     {"a"},
                     started_show,
                     "",
                     9,
                     "::/nonexistent:missing:rt:"});
    // The "@" near the end is replaced by the folder's path when the test runs, so this entry is
    // absolute.
    cases.push_back({"PathVeryLong", on_path, {"a"}, started_show, "", 9, very_long});
}

void add_argument_cases(std::vector<FaultCase>& cases) {
    // The same application with a native program in place of the COBOL one. That shows the
    // arguments as separate words, where SHOW prints them as one text.
    auto executable = [](const Folder& folder) {
        application(folder);
        folder.copy(FIXTURE_PROGRAM, "SHOW.GNT");
    };
    const std::string x(100, 'x'), z(100, 'z'), y(200, 'y');
    const std::string accented = "h\xc3\xa9llo", high = "\xff\x80";
    // The arguments are joined by blanks and read up to 128 characters: 100 of x, one blank and 27
    // of z make 128. The second word is cut, not dropped, so the count stays at two.
    cases.push_back({"ArgumentsLongerThan128",
                     application,
                     {x, z},
                     "SHOW got [" + x + " " + z.substr(0, 27) + "] in 02 words\n",
                     "",
                     9});
    // The switch and its blank come off the 128 characters read.
    cases.push_back({"ArgumentsLongerThan128AfterTheSwitch",
                     application,
                     {trace_switch, y},
                     traced("SHOW got [" + y.substr(0, 124) + "] in 01 words\n"),
                     "",
                     9});
    // The first word is UTF-8 for an accented letter, the second is not valid UTF-8 at all. Both
    // must come out byte for byte, so nothing on the way may decode or replace characters.
    cases.push_back({"ArgumentsWithNonAsciiBytes",
                     application,
                     {accented, high},
                     "SHOW got [" + accented + " " + high + "] in 02 words\n",
                     "",
                     9});
    // The same bytes must also survive being split into separate arguments again for an
    // executable.
    cases.push_back({"ArgumentsWithNonAsciiBytesToAnExecutable",
                     executable,
                     {accented, high},
                     "program got 2: [" + accented + "] [" + high + "]\n",
                     "",
                     42});
    std::string words;
    for (int i = 0; i < 64; ++i) words += " [a]";
    // One hundred one-letter words need 199 characters with their blanks. The first 128 hold a
    // letter and a blank 64 times, so the program gets 64 arguments.
    cases.push_back({"ArgumentsMoreWordsThanTheTextHolds", executable,
                     std::vector<std::string>(100, "a"), "program got 64:" + words + "\n", "", 42});
}

// Names that match only without regard to case: the exact name first, else
// the first in byte order, whatever order the file system or library lists them in.
void add_name_cases(std::vector<FaultCase>& cases) {
    cases.push_back(
        {"FilesDifferingOnlyInCase",
         [](const Folder& folder) {
             // No file has the exact name SHOW.GNT. In byte order capitals come before small
             // letters, so SHOW.GNt is first, and it alone is the real SHOW. Any other choice
             // would print FIXTURE_PROGRAM's line and end with 42.
             lay_out(folder, "SHOW");
             folder.copy(cobol("SHOW"), "SHOW.GNt");
             for (const char* name : {"SHOW.gnt", "Show.GNT", "show.gnt", "sHoW.GnT", "ShOw.gNt"}) {
                 folder.copy(FIXTURE_PROGRAM, name);
             }
         },
         {"a"},
         started_show,
         "",
         9});
    // Each member prints its own word, so the output tells which one was started; the status 3 is
    // common to them.
    auto script = [](const std::string& says) { return "#!/bin/sh\necho " + says + "\nexit 3\n"; };
    cases.push_back({"ExecutableMembersDifferingOnlyInCase",
                     [=](const Folder& folder) {
                         // The exact name is stored last, so a reader that took the first match
                         // would print "lower".
                         falling_back(folder);
                         folder.write("ZIZERAZ.LBR", magic +
                                                         member("zizeraz.gnt/", script("lower")) +
                                                         member("ZiZeRaZ.GnT/", script("mixed")) +
                                                         member("ZIZERAZ.GNT/", script("exact")));
                     },
                     {"a"},
                     "exact\n",
                     "",
                     3});
    cases.push_back({"ExecutableMembersDifferingOnlyInCaseWithoutTheExactName",
                     [=](const Folder& folder) {
                         // Without an exact match, ZiZeRaZ.GnT wins: its second letter i is not
                         // reached, as the capital Z already sorts before the small z of the
                         // other. It is stored second, so the order in the library does not
                         // decide.
                         falling_back(folder);
                         folder.write("ZIZERAZ.LBR", magic +
                                                         member("zizeraz.gnt/", script("lower")) +
                                                         member("ZiZeRaZ.GnT/", script("mixed")));
                     },
                     {"a"},
                     "mixed\n",
                     "",
                     3});
}

// What the process is started with: closed descriptors, tight limits.
void add_process_cases(std::vector<FaultCase>& cases) {
    // `program` is the path of a built file and `name` the one it gets in the folder. The name
    // matters for modules, because a module is entered through an entry named after the program.
    auto started = [](const std::string& program, const std::string& name = "SHOW") {
        return [=](const Folder& folder) {
            lay_out(folder, name);
            folder.copy(program, name + ".GNT");
        };
    };
    // Nothing the run-time opens may pass for the program's input or output.
    cases.push_back({"StandardInputAndOutputClosed",
                     started(FIXTURE_DESCRIPTORS),
                     {"a"},
                     "",
                     "fd 0: /dev/null\nfd 1: /dev/null\nfd 2: a pipe\n",
                     0,
                     "/nonexistent",
                     false,
                     "exec 0<&- 1>&-"});
    // Output lost is a failure, as in coreutils: a run that ends with 0 ends with 1.
    const std::string full = "exec 1>/dev/full";
    // Writing to /dev/full fails with the system error for a full device, so the text of that
    // error is part of what is expected.
    const std::string lost = "coblib: write error on standard output: No space left on device\n";
    // FLOOD by itself would end with 0, so the 1 expected here comes from the lost output.
    cases.push_back({"StandardOutputFull",
                     started(FIXTURE_MODULE, "FLOOD"),
                     {"a"},
                     "",
                     lost,
                     1,
                     "/nonexistent",
                     false,
                     full});
    // The trace goes to the same full device and is lost as well. The failure is still told in one
    // line, not once for each piece of text.
    cases.push_back({"StandardOutputFullTraced",
                     started(FIXTURE_MODULE, "FLOOD"),
                     {trace_switch, "a"},
                     "",
                     lost,
                     1,
                     "/nonexistent",
                     false,
                     full});
    // DISPLAY wrote, and failed, before the end: no reason is left to tell. 9 is SHOW's own status.
    cases.push_back({"StandardOutputFullAndTheRunFailing",
                     started(cobol("SHOW"), "SHOW"),
                     {"a"},
                     "",
                     "coblib: write error on standard output\n",
                     9,
                     "/nonexistent",
                     false,
                     full});
}

// What the run-time loads or executes, and how it copies it out of a library.
void add_loading_cases(std::vector<FaultCase>& cases) {
    // The report for a program that was found by name but could not be used. It is the same one
    // that a missing program gets, so the reason on standard error is what tells them apart.
    const std::string show_not_found =
        report({reason::program_not_found, reason::application_not_found}, "SHOW", "");
    // Checked before the loader sees it: it would touch pages past the end.
    cases.push_back({"ProgramFileCutShort",
                     [](const Folder& folder) {
                         lay_out(folder, "SHOW");
                         // The first 1000 bytes keep the ELF header, so the file still looks like
                         // a module until its length is checked.
                         folder.write("SHOW.GNT", read_file(cobol("SHOW")).substr(0, 1000));
                     },
                     {"a"},
                     show_not_found,
                     "coblib: cannot load SHOW.GNT: file cut short\n",
                     1});
    cases.push_back({"ToolsMemberCutShort",
                     [](const Folder& folder) {
                         // The same cut inside a library: the archive is sound, with a header that
                         // gives the shortened size, and only the member's own content is
                         // incomplete.
                         application(folder);
                         folder.write(
                             "RURERORO.LBR",
                             tools_library(member("INITAPP.GNT/", initapp().substr(0, 1000)),
                                           member("PARMREAD.GNT/", parmread())));
                     },
                     {"a"},
                     report(tools_missing, nullptr, "ZIZERAZ.LBR"),
                     "coblib: cannot load INITAPP.GNT: file cut short\n",
                     failed_call});
    // An executable (ET_EXEC) is checked before it is started, as a module is before it is loaded.
    cases.push_back({"ProgramExecutableWithoutProgramHeaders",
                     [](const Folder& folder) {
                         lay_out(folder, "SHOW");
                         std::string program = read_file(FIXTURE_PROGRAM);
                         // Byte 16 begins the ELF type, and 2 means ET_EXEC. The replacement on
                         // the next line clears the size and number of the program headers, at 54
                         // and 56, so the type says executable while nothing describes what to
                         // map.
                         program[16] = 2;
                         folder.write("SHOW.GNT", program.replace(54, 4, 4, '\0'));
                     },
                     {"a"},
                     show_not_found,
                     "coblib: cannot load SHOW.GNT: neither a module nor an executable\n",
                     1});
    // gcc -static-pie, as Rust's musl programs are: no interpreter, but an executable.
    cases.push_back({"ProgramAStaticPie",
                     [](const Folder& folder) {
                         lay_out(folder, "SHOW");
                         folder.copy(FIXTURE_STATIC_PIE, "SHOW.GNT");
                     },
                     {"a"},
                     "program got 1: [a]\n",
                     "",
                     42});
    // INITAPP cannot be unloaded: SEVEN, the next member, must not be taken for it.
    cases.push_back(
        {"ToolsMemberTheLoaderCannotUnload",
         [](const Folder& folder) {
             // The folder has no SEVEN.GNT of its own; SEVEN exists only as a member of the tools
             // library, stored where PARMREAD normally is. Status 7 and its line show that it ran,
             // and that the module kept in memory was not entered in its place.
             lay_out(folder, "SEVEN");
             folder.write("RURERORO.LBR",
                          tools_library(member("INITAPP.GNT/", read_file(FIXTURE_NODELETE_MODULE)),
                                        member("SEVEN.GNT/", read_file(FIXTURE_MODULE))));
         },
         {"a"},
         "SEVEN ran\n",
         "",
         7});
    // A file size limit below a member's size: the copy fails, never SIGXFSZ.
    cases.push_back({"FileSizeLimitBelowAMember",
                     application,
                     {"a"},
                     report(tools_missing, nullptr, "ZIZERAZ.LBR"),
                     "coblib: cannot load INITAPP.GNT: File too large\n",
                     failed_call,
                     "/nonexistent",
                     false,
                     "ulimit -f 1"});
    // A program started with no items finds all ten places null.
    cases.push_back({"ProgramStartedWithNoItems",
                     [](const Folder& folder) {
                         lay_out(folder, "ITEMS");
                         folder.copy(FIXTURE_MODULE, "ITEMS.GNT");
                     },
                     {"a"},
                     "",
                     "",
                     10});
    // Started with no items, the tools modules fail at once, and say so.
    const struct {
        const char* tool;
        int items;
    } tools[] = {{"INITAPP", 5}, {"PARMREAD", 4}};
    for (const auto& t : tools) {
        cases.push_back({std::string("Config") + "Naming" + t.tool + "ToStart",
                         [=](const Folder& folder) {
                             // The configuration is replaced so that a tools module becomes the
                             // program to start. `t` is captured by copy and holds a pointer to a
                             // literal, so it stays valid after this loop.
                             application(folder);
                             folder.write("ZIZERAZ.CFG", config_for("OAK", t.tool));
                         },
                         {"a"},
                         "",
                         "coblib: " + std::string(t.tool) +
                             " was started with no items: it needs the " + std::to_string(t.items) +
                             " its caller hands over, so it ends with 254\n",
                         failed_call});
    }
    auto executable_member = [](const std::string& program) {
        return [=](const Folder& folder) {
            // Stores the given file as ZIZERAZ.GNT in the application library and lets the
            // fallback find it. The file is read when the test runs, not when the rows are built.
            falling_back(folder);
            folder.write("ZIZERAZ.LBR", magic + member("ZIZERAZ.GNT/", read_file(program)));
        };
    };
    // None of the run-time's descriptors survives into the program.
    cases.push_back({"ExecutableMemberGetsOnlyTheStandardDescriptors",
                     executable_member(FIXTURE_DESCRIPTORS),
                     {"a"},
                     "",
                     "fd 0: /dev/null\nfd 1: a pipe\nfd 2: a pipe\n",
                     0,
                     "/nonexistent",
                     false,
                     "exec 0</dev/null"});
    // A library of megabytes: its table and the member are read where they lie.
    cases.push_back({"ExecutableMemberOfALargeLibrary",
                     [](const Folder& folder) {
                         // The padding is 3 << 20, or 3,145,728 bytes, and comes first, so the
                         // program's header is found only by stepping over it.
                         falling_back(folder);
                         folder.write("ZIZERAZ.LBR",
                                      magic + member("PADDING.DAT/", std::string(3 << 20, 'p')) +
                                          member("ZIZERAZ.GNT/", read_file(FIXTURE_PROGRAM)));
                     },
                     {"a"},
                     "program got 1: [a]\n",
                     "",
                     42});
    cases.push_back({"LargeLibraryCutShort",
                     [](const Folder& folder) {
                         falling_back(folder);
                         // The cut takes the last 100 bytes of the program. Its size field lies at
                         // 8 + 60 + 3,145,728 + 48 = 3,145,844, which the message must name. As no
                         // trace is asked for, the library's message comes before the one on the
                         // missing section; in the traced rows it comes after. The library did not
                         // load, so the status is failed_call.
                         const std::string whole =
                             magic + member("PADDING.DAT/", std::string(3 << 20, 'p')) +
                             member("ZIZERAZ.GNT/", read_file(FIXTURE_PROGRAM));
                         folder.write("ZIZERAZ.LBR", whole.substr(0, whole.size() - 100));
                     },
                     {"a"},
                     report(no_program_for_tag, nullptr, "ZIZERAZ.LBR"),
                     "coblib: corrupt library ZIZERAZ.LBR: member size \"" +
                         std::to_string(read_file(FIXTURE_PROGRAM).size()) + "\" at offset " +
                         std::to_string(8 + 60 + (3 << 20) + 48) +
                         ": runs past the end of the archive\n" + no_section_for_oak,
                     failed_call});
    // As under a seccomp profile that refuses memfd_create: an unlinked file in
    // $TMPDIR, when there is no member cache to load from.
    const std::string refuse =
        std::string("export COBLIB_CACHE=off LD_PRELOAD=") + FIXTURE_REFUSE_ANONYMOUS;
    cases.push_back({"ExecutableMemberWithoutMemfd",
                     [=](const Folder& folder) {
                         // With the cache off and LD_PRELOAD refusing the anonymous file, the
                         // member goes through a file in TMPDIR. The folder tmp is made
                         // beforehand, so the closing snapshot also shows that nothing stays
                         // behind in it.
                         executable_member(FIXTURE_PROGRAM)(folder);
                         folder.make_dir("tmp");
                     },
                     {"a"},
                     "program got 1: [a]\n",
                     "",
                     42,
                     "/nonexistent",
                     false,
                     refuse + " TMPDIR=tmp",
                     0,
                     true});
    // The second variable makes the preloaded library refuse the way out of the row before as
    // well, so no place is left for the copy and the first tools member already fails, with the
    // system's reason.
    cases.push_back({"NoAnonymousFileAtAll",
                     application,
                     {"a"},
                     report(tools_missing, nullptr, "ZIZERAZ.LBR"),
                     "coblib: cannot load INITAPP.GNT: Permission denied\n",
                     failed_call,
                     "/nonexistent",
                     false,
                     refuse + " REFUSE_TMPFILE=1",
                     0,
                     true});
    // A library on a noexec mount runs none of its programs, as a file there would not.
    cases.push_back({"ExecutableMemberOfALibraryOnANoexecMount",
                     [=](const Folder& folder) {
                         // The library lies in lib and is reached through COB_LIBRARY_PATH. The
                         // shell text opens a mount namespace, binds lib onto itself and remounts
                         // it noexec, so the mount ends with the run and the test's own view of
                         // the folder does not change. PATH is a working one just long enough to
                         // find the tools. The library opens, so the status is 1, not failed_call.
                         falling_back(folder);
                         folder.make_dir("lib");
                         folder.write("lib/ZIZERAZ.LBR",
                                      magic + member("ZIZERAZ.GNT/", read_file(FIXTURE_PROGRAM)));
                     },
                     {"a"},
                     report(no_program_for_tag, nullptr, "ZIZERAZ.LBR"),
                     "coblib: cannot start ZIZERAZ.GNT: its library is on a file system "
                     "mounted noexec\n" +
                         no_section_for_oak,
                     1,
                     "/nonexistent",
                     false,
                     "exec /usr/bin/env PATH=/usr/sbin:/usr/bin:/sbin:/bin unshare -m sh -c "
                     "'mount --bind lib lib && mount -o remount,bind,noexec lib && "
                     "PATH=/nonexistent COB_LIBRARY_PATH=lib exec \"$0\" \"$@\"' "
                     "\"$0\" \"$@\"",
                     0,
                     false,
                     true});
}

// An installed layout, then `loosen` done to it: COBLIB.DLE in @/bin,
// found on PATH, the tools library in its data folder beside it, and SHOW
// started for the tag OAK from the application folder.
std::function<void(const Folder&)> installed(const std::function<void(const Folder&)>& loosen) {
    // INSTALLED_TOOLS_LIBRARY is a path relative to the test's folder; its parent is the data
    // folder.
    const std::string data = fs::path(INSTALLED_TOOLS_LIBRARY).parent_path().string();
    return [=](const Folder& f) {
        f.write("ZIZERAZ.CFG", config_for("OAK", "SHOW"));
        f.copy(cobol("SHOW"), "SHOW.GNT");
        f.make_dir("bin");
        f.copy(COBLIB_DLE, "bin/COBLIB.DLE");
        f.make_dir(data);
        f.copy(TOOLS_LIBRARY, INSTALLED_TOOLS_LIBRARY);
        // Runs last, on a complete layout, so a row changes modes, owners or links of files that
        // are already in place.
        loosen(f);
    };
}

// The data folder, which a folder no one but root and the user may add a
// file to must hold; the application folder has no tools library.
void add_data_folder_cases(std::vector<FaultCase>& cases) {
    // The rows need two levels: `data`, which holds the tools library, and `above`, the folder
    // around it. The rules differ for the two, so the same mode can pass on one and fail on the
    // other.
    const std::string data = fs::path(INSTALLED_TOOLS_LIBRARY).parent_path().string();
    const std::string above = fs::path(data).parent_path().string();
    auto with_mode = [](const std::string& folder, fs::perms mode) {
        // Sets the mode outright, so the bits in the row are exactly those the folder has.
        return [=](const Folder& f) { fs::permissions(f.at(folder), mode); };
    };
    const std::string tools_report = report(tools_missing, nullptr, "ZIZERAZ.LBR");
    // Builds the one line that says the data folder was left out; `why` names the folder at fault,
    // which may be the one above it.
    auto skipped = [=](const std::string& why) {
        return "coblib: not using the data folder @/" + data + ": " + why + "\n";
    };
    // The baseline: nothing is loosened and SHOW runs. It shows that the layout itself works, so
    // failures in the rows below come from what they change.
    cases.push_back({"DataFolderTrusted",
                     installed([](const Folder&) {}),
                     {"a"},
                     started_show,
                     "",
                     9,
                     "@/bin"});
    // With the sticky bit, others cannot rename or remove a data folder that is not theirs, so a
    // folder open to all is accepted above it. The row further down with the same mode on the data
    // folder itself is refused.
    cases.push_back({"DataFolderBelowAStickyFolderAnyoneMayWrite",
                     installed(with_mode(above, fs::perms::all | fs::perms::sticky_bit)),
                     {"a"},
                     started_show,
                     "",
                     9,
                     "@/bin"});
    cases.push_back(
        {"DataFolderBelowAFolderAnyoneMayWrite",
         installed(with_mode(above, fs::perms::all)),
         {"a"},
         tools_report,
         skipped("the folder @/" + above + " may be written by anyone and has no sticky bit"),
         failed_call,
         "@/bin"});
    // Anyone may add a name to a sticky folder: that is what /tmp is.
    cases.push_back({"DataFolderAnyoneMayWriteToWithTheStickyBit",
                     installed(with_mode(data, fs::perms::all | fs::perms::sticky_bit)),
                     {"a"},
                     tools_report,
                     skipped("the folder @/" + data + " may be written by anyone"),
                     failed_call,
                     "@/bin"});
    // The mode is 0770: the group alone is enough for a refusal, with wording of its own.
    cases.push_back({"DataFolderItsGroupMayWriteTo",
                     installed(with_mode(data, fs::perms::owner_all | fs::perms::group_all)),
                     {"a"},
                     tools_report,
                     skipped("the folder @/" + data + " may be written by its group"),
                     failed_call,
                     "@/bin"});
    // Kept as a variable so that needs_root can be set by name afterwards; only root may give a
    // folder to another user.
    FaultCase owned{
        "DataFolderOwnedByAnotherUser",
        installed([=](const Folder& f) { ASSERT_EQ(chown(f.at(data).c_str(), 65534, 65534), 0); }),
        {"a"},
        tools_report,
        skipped("the folder @/" + data + " is owned by user 65534, neither root nor you"),
        failed_call,
        "@/bin"};
    owned.needs_root = true;
    cases.push_back(owned);
    // In trace mode the line comes at once, and only once.
    cases.push_back(
        {"DataFolderSkippedUnderTheTrace",
         installed(with_mode(above, fs::perms::all)),
         {trace_switch, "a"},
         traced(line_of("Cannot find ", "RURERORO.LBR", 64) + no_initapp +
                fallback_without_library() + tools_report),
         skipped("the folder @/" + above + " may be written by anyone and has no sticky bit"),
         failed_call,
         "@/bin"});
}

// Each file taken from the data folder is checked as COBLIB.DLE is, by its
// real path; one that fails is not used, as a data folder that fails is not.
void add_data_folder_file_cases(std::vector<FaultCase>& cases) {
    auto with_mode = [=](fs::perms mode) {
        // Adds one write bit to the file and leaves its folder as it was, so the message speaks of
        // the file and not of the data folder.
        return [=](const Folder& f) {
            fs::permissions(f.at(INSTALLED_TOOLS_LIBRARY), mode, fs::perm_options::add);
        };
    };
    // The tools library a link to one in `folder`, whose owner and mode are then set.
    auto linked = [=](const std::string& folder, fs::perms mode, unsigned owner) {
        return [=](const Folder& f) {
            // Moves the library into `folder` and leaves a link in its old place, so the data
            // folder passes its own check and the judgement falls on the file behind the link. An
            // owner of 0 means that the owner is left as it is.
            f.make_dir(folder);
            fs::rename(f.at(INSTALLED_TOOLS_LIBRARY), f.at(folder + "/new.LBR"));
            fs::create_symlink(fs::path(f.at(folder + "/new.LBR")), f.at(INSTALLED_TOOLS_LIBRARY));
            fs::permissions(f.at(folder), mode);
            if (owner != 0) {
                ASSERT_EQ(chown(f.at(folder + "/new.LBR").c_str(), owner, owner), 0);
            }
        };
    };
    auto given_away = [=](const Folder& f) {
        ASSERT_EQ(chown(f.at(INSTALLED_TOOLS_LIBRARY).c_str(), 65534, 65534), 0);
    };
    const std::string tools_report = report(tools_missing, nullptr, "ZIZERAZ.LBR");
    const std::string not_using =
        "coblib: not using @/" + std::string(INSTALLED_TOOLS_LIBRARY) + ": ";
    // Mode 0755, given in full so that it does not depend on the umask: others may read the folder
    // but not write to it.
    const fs::perms open_folder = fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec;
    const struct {
        const char* name;
        std::function<void(const Folder&)> loosen;
        std::string why;
        bool needs_root;
    } faults[] = {
        {"WritableByAnyone", with_mode(fs::perms::others_write), "it may be written by anyone",
         false},
        {"WritableByItsGroup", with_mode(fs::perms::group_write), "it may be written by its group",
         false},
        {"OwnedByAnotherUser", given_away, "it is owned by user 65534, neither root nor you", true},
        {"ALinkToAnotherUsersFile", linked("other", open_folder, 65534),
         "the file it names, @/other/new.LBR: it is owned by user 65534, neither root nor you",
         true},
        {"ALinkIntoAFolderAnyoneMayWrite", linked("pub", fs::perms::all, 0),
         "the file it names, @/pub/new.LBR: the folder @/pub may be written by anyone and has no "
         "sticky bit",
         false},
    };
    // Every fault here ends like a missing tools library, with the same report and failed_call;
    // what differs is the line that gives the reason.
    for (const auto& fault : faults) {
        FaultCase c{std::string("DataFolderToolsLibrary") + fault.name,
                    installed(fault.loosen),
                    {"a"},
                    tools_report,
                    not_using + fault.why + "\n",
                    failed_call,
                    "@/bin"};
        c.needs_root = fault.needs_root;
        cases.push_back(c);
    }
    // A link is no fault in itself: with its target in an ordinary folder and still owned by the
    // user, the library is used and SHOW runs.
    cases.push_back({"DataFolderToolsLibraryALinkToTheUsersOwnFile",
                     installed(linked("mine", open_folder, 0)),
                     {"a"},
                     started_show,
                     "",
                     9,
                     "@/bin"});
}

// In a folder anyone may write to, sticky or not, only root's and the
// user's files are taken: another user's is passed over, and the search
// goes on (here to the data folder, which holds the tools library and SHOW).
void add_loose_folder_cases(std::vector<FaultCase>& cases) {
    const std::string data = fs::path(INSTALLED_TOOLS_LIBRARY).parent_path().string();
    auto planted = [=](fs::perms mode, const std::string& file, const std::string& bytes) {
        return [=](const Folder& f) {
            // Sound copies of the tools library and SHOW lie in the data folder, and one bad file
            // of another user lies in work, where the search comes first. The file is given away
            // before the folder is opened up, and the run starts in work.
            f.make_dir("bin");
            f.copy(COBLIB_DLE, "bin/COBLIB.DLE");
            f.make_dir(data);
            f.copy(TOOLS_LIBRARY, INSTALLED_TOOLS_LIBRARY);
            f.copy(cobol("SHOW"), data + "/SHOW.GNT");
            f.make_dir("work");
            f.write("work/ZIZERAZ.CFG", config_for("OAK", "SHOW"));
            f.write("work/" + file, bytes);
            ASSERT_EQ(chown(f.at("work/" + file).c_str(), 65534, 65534), 0);
            fs::permissions(f.at("work"), mode);
        };
    };
    const fs::perms sticky = fs::perms::all | fs::perms::sticky_bit;
    // Content chosen to be noticed: if either file were used, the run would report a corrupt
    // library or a program it cannot load. An empty standard error therefore shows that the file
    // was passed over.
    const std::string corrupt = magic + "not a member header\n";
    const std::string garbage(512, '\xa5');
    const struct {
        const char* name;
        fs::perms mode;
        const char* file;
        std::string bytes;
    } plants[] = {
        {"ToolsLibraryInAStickyFolderAnyoneMayWrite", sticky, "RURERORO.LBR", corrupt},
        {"ToolsLibraryInAFolderAnyoneMayWrite", fs::perms::all, "RURERORO.LBR", corrupt},
        {"ProgramInAStickyFolderAnyoneMayWrite", sticky, "SHOW.GNT", garbage},
        {"ProgramInAFolderAnyoneMayWrite", fs::perms::all, "SHOW.GNT", garbage},
    };
    for (const auto& plant : plants) {
        // PATH has to be absolute here, since the shell moves into work before it starts the
        // launcher and a relative bin would no longer lead to the run-time.
        FaultCase c{std::string("AnotherUsers") + plant.name,
                    planted(plant.mode, plant.file, plant.bytes),
                    {"a"},
                    started_show,
                    "",
                    9,
                    "@/bin",
                    false,
                    "cd work"};
        // Each row gives its file to another user, so the whole group is skipped without root.
        c.needs_root = true;
        cases.push_back(c);
    }
    // The trace names the file passed over and why.
    FaultCase traced_case{"AnotherUsersToolsLibraryPassedOverUnderTheTrace",
                          planted(sticky, "RURERORO.LBR", corrupt),
                          {"a"},
                          started_show,
                          "coblib: run-time @/bin/COBLIB.DLE\n"
                          "coblib: not using @/work/RURERORO.LBR: it is owned by user 65534, "
                          "neither root nor you, in "
                          "a folder anyone may write to\n"
                          "coblib: call \"RURERORO.LBR\": library @/" +
                              data +
                              "/RURERORO.LBR\n"
                              "coblib: member cache off for this run: COBLIB_CACHE=off\n"
                              "coblib: call \"INITAPP\": member INITAPP.GNT of @/" +
                              data +
                              "/RURERORO.LBR\n"
                              "coblib: call \"PARMREAD\": member PARMREAD.GNT of @/" +
                              data +
                              "/RURERORO.LBR\n"
                              "coblib: cancel \"INITAPP\": released\n"
                              "coblib: cancel \"RURERORO.LBR\": library released\n"
                              "coblib: start \"SHOW\": file @/" +
                              data + "/SHOW.GNT\n",
                          9,
                          "@/bin",
                          false,
                          "cd work && export COBLIB_TRACE=calls,cache COBLIB_CACHE=off"};
    traced_case.needs_root = true;
    cases.push_back(traced_case);
}

// A member cache that cannot be used: the run goes on as without one, silently
// (the trace tells why), and writes nothing into the folder.
void add_cache_cases(std::vector<FaultCase>& cases) {
    // COBLIB_CACHE=cache is a relative name and means the folder the placing function makes in the
    // application folder. As that is inside the snapshot, a single file written there would fail
    // the row.
    const std::string traced_cache = "export COBLIB_TRACE=calls,cache COBLIB_CACHE=cache";
    auto with_cache = [](fs::perms mode, bool another_users) {
        return [=](const Folder& folder) {
            // The mode is set after the folder is made, since the umask could otherwise change it,
            // and the owner last.
            application(folder);
            folder.make_dir("cache");
            fs::permissions(folder.at("cache"), mode);
            if (another_users) {
                ASSERT_EQ(chown(folder.at("cache").c_str(), 65534, 65534), 0);
            }
        };
    };
    // 0700 is the mode the cache asks for, while `readable` is 0755. Rows that use the latter are
    // refused for their mode, or for their owner when that is the fault.
    const fs::perms owner_only = fs::perms::owner_all;
    const fs::perms readable = owner_only | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    // The launch's own loading as COBLIB_TRACE=calls tells it, with the cache's lines.
    auto off = [](const std::string& why, const std::string& before = "") {
        // `before` goes between the line on the tools library and the one that turns the cache
        // off. It is used when the cache was first taken into use and failed later, as on the full
        // file system. The lines that follow are the same either way: the launch loads its members
        // from the library.
        return "coblib: run-time @/COBLIB.DLE\n"
               "coblib: call \"RURERORO.LBR\": library @/RURERORO.LBR\n" +
               before + "coblib: member cache off for this run: " + why +
               "\n"
               "coblib: call \"INITAPP\": member INITAPP.GNT of @/RURERORO.LBR\n"
               "coblib: call \"PARMREAD\": member PARMREAD.GNT of @/RURERORO.LBR\n"
               "coblib: cancel \"INITAPP\": released\n"
               "coblib: cancel \"RURERORO.LBR\": library released\n"
               "coblib: start \"SHOW\": file @/SHOW.GNT\n";
    };
    // The folder belongs to the user and only its mode is wrong, so the reason must name the mode.
    cases.push_back({"CacheFolderMode0755",
                     with_cache(readable, false),
                     {"a"},
                     started_show,
                     off("its folder's mode is not 0700"),
                     9,
                     "/nonexistent",
                     false,
                     traced_cache});
    // Readable, so that the run sees whose it is.
    FaultCase another_users{"CacheFolderAnotherUsers",
                            with_cache(readable, true),
                            {"a"},
                            started_show,
                            off("its folder is another user's"),
                            9,
                            "/nonexistent",
                            false,
                            traced_cache};
    another_users.needs_root = true;
    cases.push_back(another_users);
    cases.push_back({"CacheOff",
                     application,
                     {"a"},
                     started_show,
                     off("COBLIB_CACHE=off"),
                     9,
                     "/nonexistent",
                     false,
                     "export COBLIB_TRACE=calls,cache COBLIB_CACHE=off"});
    // Neither of the variables that could lead to a cache folder is left, and COBLIB_CACHE is not
    // set. The run must do without one and not fall back to some folder it was not told of.
    cases.push_back({"CacheWithoutAHome",
                     application,
                     {"a"},
                     started_show,
                     off("no HOME"),
                     9,
                     "/nonexistent",
                     false,
                     "export COBLIB_TRACE=calls,cache; unset XDG_CACHE_HOME HOME"});
    // The cache's lines alone; a mistyped word is told, and makes no folder.
    cases.push_back({"CacheTracedAlone",
                     application,
                     {"a"},
                     started_show,
                     "coblib: member cache off for this run: COBLIB_CACHE=off\n",
                     9,
                     "/nonexistent",
                     false,
                     "export COBLIB_TRACE=Cache COBLIB_CACHE=OFF"});
    cases.push_back(
        {"CacheWordMistyped",
         application,
         {"a"},
         started_show,
         "coblib: COBLIB_CACHE=of: neither a word it knows (off) nor a folder here; the "
         "member cache is off for this run\n",
         9,
         "/nonexistent",
         false,
         "export COBLIB_CACHE=of"});
    // The value has two words, neither of them known, and each gets its own line; the blank after
    // the comma is not part of the word. The run goes on to SHOW all the same.
    cases.push_back({"TraceWordMistyped",
                     application,
                     {"a"},
                     started_show,
                     "coblib: COBLIB_TRACE: unknown word call; the words are calls and cache\n"
                     "coblib: COBLIB_TRACE: unknown word x; the words are calls and cache\n",
                     9,
                     "/nonexistent",
                     false,
                     "export COBLIB_TRACE='call, x'"});
    // A folder above the cache that others may change: one could swap the
    // cache for a folder of theirs between its check and a load by path.
    // None is made there either (root's run with a user's HOME, as sudo -E gives).
    auto below = [](fs::perms mode, bool another_users, bool cache_there) {
        // The inner folders are made and set to 0700 while home is still ordinary; home gets its
        // mode and owner last. With cache_there false nothing is made below home, and the closing
        // snapshot shows that the run made nothing there either.
        return [=](const Folder& folder) {
            application(folder);
            folder.make_dir("home");
            if (cache_there) {
                folder.make_dir("home/.cache/launcher");
                fs::permissions(folder.at("home/.cache"), fs::perms::owner_all);
                fs::permissions(folder.at("home/.cache/launcher"), fs::perms::owner_all);
            }
            fs::permissions(folder.at("home"), mode);
            if (another_users) {
                ASSERT_EQ(chown(folder.at("home").c_str(), 65534, 65534), 0);
            }
        };
    };
    // Without COBLIB_CACHE and XDG_CACHE_HOME the place follows from HOME. $PWD is expanded by the
    // shell, so HOME is an absolute path into the test's folder.
    const std::string home_cache =
        "export COBLIB_TRACE=calls,cache HOME=\"$PWD/home\"; unset XDG_CACHE_HOME";
    const std::string loose = "the folder @/home may be written by anyone and has no sticky bit";
    const std::string others = "the folder @/home is owned by user 65534, neither root nor you";
    // Rows named CacheToBeMade start without a cache folder, the others with a good one. The
    // expected reason is the folder home in both, so a sound cache folder does not make up for
    // what lies above it.
    const struct {
        const char* name;
        std::function<void(const Folder&)> place;
        std::string why;
        bool needs_root;
    } below_untrusted[] = {
        {"CacheToBeMadeBelowAFolderAnyoneMayWrite", below(fs::perms::all, false, false), loose,
         false},
        {"CacheBelowAFolderAnyoneMayWrite", below(fs::perms::all, false, true), loose, false},
        {"CacheBelowAFolderItsGroupMayWrite",
         below(fs::perms::owner_all | fs::perms::group_all, false, true),
         "the folder @/home may be written by its group and has no sticky bit", false},
        {"CacheToBeMadeBelowAnotherUsersFolder", below(readable, true, false), others, true},
        {"CacheBelowAnotherUsersFolder", below(readable, true, true), others, true},
    };
    for (const auto& fault : below_untrusted) {
        FaultCase c{fault.name, fault.place,    {"a"}, started_show, off(fault.why),
                    9,          "/nonexistent", false, home_cache};
        c.needs_root = fault.needs_root;
        cases.push_back(c);
    }
    // Mounted over the cache folder in a namespace of the run's own.
    auto mounted = [&](const std::string& how) {
        // `how` ends up inside single quotes, so it must hold none itself. The PATH at the front
        // serves to find unshare and mount; the one after traced_cache belongs to the same export
        // and takes it away again before the launcher starts. The launcher and its arguments are
        // handed through the inner shell as $0 and $@.
        return "exec /usr/bin/env PATH=/usr/sbin:/usr/bin:/sbin:/bin unshare -m sh -c '" + how +
               " && " + traced_cache + " PATH=/nonexistent && exec \"$0\" \"$@\"' \"$0\" \"$@\"";
    };
    // The tools library a while old, so that its members are written to the cache.
    auto aged = [](const Folder& folder) {
        // The pause of 50 milliseconds puts some time between the writing of the library and the
        // run. The folder has the right owner and mode, so the mount alone can be what stops the
        // cache.
        application(folder);
        folder.make_dir("cache");
        fs::permissions(folder.at("cache"), fs::perms::owner_all);
        usleep(50000);
    };
    // An unfinished command: the row adds the option and the folder, as in "ro cache". Binding the
    // folder onto itself keeps its content, owner and mode, and the remount then changes the flag
    // for this one place.
    const std::string bind = "mount --bind cache cache && mount -o remount,bind,";
    cases.push_back({"CacheFolderReadOnly",
                     aged,
                     {"a"},
                     started_show,
                     off("its folder is on a read-only file system"),
                     9,
                     "/nonexistent",
                     false,
                     mounted(bind + "ro cache"),
                     0,
                     false,
                     true});
    // Modules are loaded from the cache by path, and mapping code from a noexec mount is refused,
    // so the cache is given up as a whole and the members are taken from the library.
    cases.push_back({"CacheFolderNoexec",
                     aged,
                     {"a"},
                     started_show,
                     off("its folder is on a file system mounted noexec"),
                     9,
                     "/nonexistent",
                     false,
                     mounted(bind + "noexec cache"),
                     0,
                     false,
                     true});
    // A file system with room for its clean-up stamp and nothing more.
    cases.push_back({"CacheFolderFull",
                     aged,
                     {"a"},
                     started_show,
                     off("No space left on device", "coblib: member cache in @/cache\n"),
                     9,
                     "/nonexistent",
                     false,
                     mounted("mount -t tmpfs -o size=1m,nr_inodes=2,mode=0700 tmpfs cache"),
                     0,
                     false,
                     true});
}

// Called once when GoogleTest registers the tests, so the rows and the files read while building
// them exist before any test runs. The folders are made later, one per test. The order of the
// calls sets only the order of the tests.
std::vector<FaultCase> fault_cases() {
    std::vector<FaultCase> cases;
    add_library_cases(cases);
    add_member_cases(cases);
    add_runtime_cases(cases);
    add_config_cases(cases);
    add_path_cases(cases);
    add_data_folder_cases(cases);
    add_data_folder_file_cases(cases);
    add_loose_folder_cases(cases);
    add_argument_cases(cases);
    add_name_cases(cases);
    add_process_cases(cases);
    add_loading_cases(cases);
    add_cache_cases(cases);
    return cases;
}

// What a folder holds: every entry's kind and, for a file, its bytes (its
// size and time for a file too large to read whole).
std::map<std::string, std::string> snapshot(const Folder& folder) {
    // A map, so two snapshots compare equal whatever order the folder is listed in.
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path())) {
        const std::string name = fs::relative(entry.path(), folder.path()).string();
        // Looks at the entry itself and not at what a link points to, so a link replaced by a file
        // of the same content shows up as a change.
        const fs::file_status status = entry.symlink_status();
        std::string& seen = entries[name];
        seen = std::to_string(static_cast<int>(status.type())) + " " +
               std::to_string(static_cast<unsigned>(status.permissions()));
        // Leaves before anything is opened: reading a FIFO would block, and a folder or link has
        // no bytes of its own to compare. Their kind and mode are already recorded.
        if (status.type() != fs::file_type::regular) continue;
        // Above 64 MiB, size and modification time stand in for the content. The 64 GiB
        // configuration file is the case in point: reading it whole, twice, would fill memory.
        if (entry.file_size() > (uintmax_t{64} << 20)) {
            seen += " " + std::to_string(entry.file_size()) + " " +
                    std::to_string(entry.last_write_time().time_since_epoch().count());
        } else {
            seen += " " + read_file(entry.path().string());
        }
    }
    return entries;
}

// Found by GoogleTest through the type's namespace. It shows a row by its name, where the default
// for such a struct would be a dump of its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Needs no set-up of its own, since each test makes its folder and drops it at the end.
class FaultMatrix : public testing::TestWithParam<FaultCase> {};

// Checks what the machine allows, lays out the folder, takes a snapshot, runs the launcher and
// compares output, errors, status and folder. The checks are EXPECTs, so one failing run reports
// all its differences at once.
TEST_P(FaultMatrix, EndsAsDocumented) {
    const FaultCase& c = GetParam();
    // Asks what runs can actually do and not who the user is: where modes do not hold a run back,
    // an unreadable file would simply be read.
    if (c.needs_unprivileged && !runs_keep_to_file_modes()) {
        GTEST_SKIP() << "runs read files whatever their mode here";
    }
#ifdef SANITIZED
    if (c.needs_preload) GTEST_SKIP() << "the sanitizers' run-time must come first in the process";
#endif
    if (c.needs_mounts && geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    if (c.needs_root && geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    Folder folder;
    c.place(folder);
    // Taken after place() and before the run, so it holds the fault itself and the final
    // comparison sees only what the run did.
    const auto before = snapshot(folder);
    const char* timeout = getenv("E2E_TIMEOUT");
    // Copied before setenv is called, because setenv may invalidate the text getenv returned.
    // Afterwards `timeout` is used only to tell whether the variable was set at all.
    const std::string usual = timeout == nullptr ? "" : timeout;
    if (c.seconds > 0) setenv("E2E_TIMEOUT", std::to_string(c.seconds).c_str(), 1);
    std::vector<std::string> args = c.args;
    std::string binary = LAUNCHER_A;
    if (!c.shell.empty()) {
        // For the argument a and the shell text "cd work" this becomes: /bin/sh -c 'cd work; exec
        // "$0" "$@"' launcher a. The launcher is $0 and the quoted $@ keeps each argument whole.
        // exec replaces the shell, so limits, closed descriptors and variables carry over and the
        // status is the launcher's own.
        args.insert(args.begin(), {"-c", c.shell + "; exec \"$0\" \"$@\"", LAUNCHER_A});
        binary = "/bin/sh";
    }
    const Outcome outcome =
        run(binary, args, {"PATH=" + path_with_folder(c.path, folder.path())}, folder.path());
    // Puts the variable back as it was, removed or with its old value, since the tests of one
    // process share the environment and the next row would inherit a short limit.
    if (timeout == nullptr) {
        unsetenv("E2E_TIMEOUT");
    } else {
        setenv("E2E_TIMEOUT", usual.c_str(), 1);
    }
    EXPECT_EQ(outcome.out, c.out);
    std::string err = c.err;
    // The run names files by their real paths, so if the temporary folder is reached through a
    // link, the uncanonical path would not match.
    const std::string real = fs::canonical(folder.path()).string();
    // The search goes on behind the inserted path, so an "@" that is part of the path itself is
    // not replaced again.
    for (size_t at = err.find('@'); at != std::string::npos; at = err.find('@', at + real.size())) {
        err.replace(at, 1, real);
    }
    EXPECT_EQ(c.pins_tried_starts ? outcome.err : without_tried_starts(outcome.err), err);
    EXPECT_EQ(outcome.status, c.status);
    // Compared inside EXPECT_TRUE, so a failure prints the short text and not both maps with the
    // full bytes of every library.
    EXPECT_TRUE(snapshot(folder) == before) << "the folder was changed";
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, testing::ValuesIn(fault_cases()),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             // Tests can be picked by this name, as in
                             // Faults/FaultMatrix.EndsAsDocumented/ConfigAFifo.
                             return info.param.name;
                         });

}  // namespace
}  // namespace e2e
