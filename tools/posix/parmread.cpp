// PARMREAD: reads the configuration file for a tag and gives back the name
// of the tag's initial program.
//
// Items, by reference: status (1 byte, out), program (64, out), tag (32, in),
// configuration file name (65, in). Status and return value: 0 a program was
// found and fills the program field, blank-padded; 1 the file names no usable
// program for the tag; 2 the file cannot be found or read. The program field
// is written only with status 0. Called with fewer items (a null pointer in
// their place), it says so on standard error, gives back the failed-call
// value and touches nothing else.
//
// A file that is there but cannot be read, and one that names no program,
// are told with the reason, the file and the line, through the run-time
// (coblib_note): at once in trace mode, else when nothing starts.
//
// With a program found, the libraries the tag's section names (library=)
// are loaded through the run-time, in order, before PARMREAD answers: the
// program then finds its subprograms in them as if it had CALLed each
// "NAME.LBR" itself. One that cannot be used or loaded is told on standard
// error, and the rest are still loaded.

#include <errno.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/posix/line_writer.h"
#include "runtime/program_api.h"
#include "tools/config.h"
#include "tools/items.h"

namespace {

enum ParmStatus : uint8_t { found = 0, no_program = 1, no_config = 2 };

struct Named {
    const char* text;
    int size;
};

Named named(const char* field, size_t width) {
    return Named{field, static_cast<int>(names::trailing_blanks_off(field, width))};
}

// A line in the making; what would not fit is left off at the end.
struct Line {
    char text[512];
    size_t size = 0;

    __attribute__((format(printf, 2, 3))) void add(const char* format, ...) {
        va_list args;
        va_start(args, format);
        const int more = vsnprintf(text + size, sizeof text - size, format, args);
        va_end(args);
        if (more > 0) size += static_cast<size_t>(more);
        if (size >= sizeof text) size = sizeof text - 1;
    }
};

// The fallback is the designed way on from here: the run-time writes the
// reason when trace is on or when nothing starts.
[[gnu::noinline, gnu::cold]] void tell(const char* config_name, const char* what, const char* why) {
    const Named file = named(config_name, tools::config_name_width);
    Line line;
    line.add("%s %.*s: %s", what, file.size, file.text, why);
    coblib_note(line.text);
}

[[gnu::noinline, gnu::cold]] void tell_no_program(const char* config_name, const char* tag,
                                                  const tools::ConfigLookup& lookup) {
    const Named file = named(config_name, tools::config_name_width);
    const Named tag_name = named(tag, tools::tag_width);
    Line line;
    line.add("no program for the tag %.*s in %.*s: ", tag_name.size, tag_name.text, file.size,
             file.text);
    if (lookup.line > 0) line.add("line %u: ", static_cast<unsigned>(lookup.line));
    if (lookup.outcome == tools::ConfigOutcome::unknown_key) {
        line.add("unknown key %.*s; the keys are program and library",
                 static_cast<int>(lookup.name_size), lookup.name);
    } else {
        line.add("%s", tools::describe(lookup.outcome));
    }
    if (lookup.column > 0) line.add(" at column %u", static_cast<unsigned>(lookup.column));
    coblib_note(line.text);
}

// The file's first piece, kept: a file that fits in it is read once.
struct FirstPiece {
    char bytes[4096];
    size_t size;
};

// Reads on to the line that decides, so that nothing after the answer is
// read, through the first piece's room, which it overwrites.
bool scan_pieces(int fd, tools::ConfigScan& scan, FirstPiece& room) {
    while (true) {
        const ssize_t n = read(fd, room.bytes, sizeof room.bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0 || scan.feed(room.bytes, static_cast<size_t>(n))) return true;
    }
}

// The first piece into `first`; a buffer for more only when it does not decide.
bool scan_file(int fd, tools::ConfigScan& scan, FirstPiece& first) {
    ssize_t n;
    do {
        n = read(fd, first.bytes, sizeof first.bytes);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    first.size = static_cast<size_t>(n);
    return n == 0 || scan.feed(first.bytes, first.size) || scan_pieces(fd, scan, first);
}

struct Libraries {
    const char* config_name;
};

void load_library(void* context, tools::LibraryOutcome outcome, const char* name, size_t size,
                  uint32_t line) {
    const Named file =
        named(static_cast<Libraries*>(context)->config_name, tools::config_name_width);
    if (outcome == tools::LibraryOutcome::library_found) {
        char library[tools::program_width + 1];
        memcpy(library, name, size);
        library[size] = '\0';
        int result = 0;
        if (coblib_call(library, nullptr, 0, &result)) return;
        coblib::say_short(
            "cannot load the library %s named in %.*s: line %u: not found or not usable", library,
            file.size, file.text, static_cast<unsigned>(line));
        return;
    }
    coblib::say_short("no library in %.*s: line %u: %s", file.size, file.text,
                      static_cast<unsigned>(line), tools::describe(outcome));
}

// The second reading, from where the first met the tag's section: that
// section to its end. A regular file wholly in the first piece is read from
// that, as it was then.
void load_libraries(int fd, const struct stat& info, FirstPiece& first,
                    const tools::ConfigScan& program_scan, const char* tag,
                    const char* config_name) {
    Libraries libraries{config_name};
    tools::ConfigScan scan(tag, tools::tag_width);
    scan.report_libraries(load_library, &libraries);
    if (!scan.start_at_section_of(program_scan)) return;
    const size_t from = scan.section_offset();
    if (static_cast<uint64_t>(info.st_size) == first.size) {
        scan.feed(first.bytes + from, first.size - from);
        scan.finish();
        return;
    }
    if (lseek(fd, static_cast<off_t>(from), SEEK_SET) != static_cast<off_t>(from)) return;
    if (!scan_pieces(fd, scan, first)) {
        tell(config_name, "cannot read", strerror(errno));
        return;
    }
    scan.finish();
}

// The file read for the tag's program, and its libraries loaded; `fd` is closed.
[[gnu::noinline]] ParmStatus read_open_file(int fd, char* program, const char* tag,
                                            const char* config_name) {
    struct stat info;
    const char* refused = nullptr;
    if (fstat(fd, &info) != 0) {
        refused = strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        refused = strerror(EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
        refused = "not a regular file";
    }
    tools::ConfigScan scan(tag, tools::tag_width);
    // On the heap: its page on the stack would be the deepest of a launch.
    auto* first = static_cast<FirstPiece*>(malloc(sizeof(FirstPiece)));
    if (refused == nullptr && first == nullptr) refused = strerror(ENOMEM);
    if (refused == nullptr && !scan_file(fd, scan, *first)) refused = strerror(errno);
    if (refused != nullptr) {
        free(first);
        close(fd);
        tell(config_name, "cannot read", refused);
        return no_config;
    }
    const tools::ConfigLookup lookup = scan.finish();
    if (lookup.outcome != tools::ConfigOutcome::program_found) {
        free(first);
        close(fd);
        tell_no_program(config_name, tag, lookup);
        return no_program;
    }
    tools::put_name(program, tools::program_width, lookup.name, lookup.name_size);
    load_libraries(fd, info, *first, scan, tag, config_name);
    free(first);
    close(fd);
    return found;
}

// Where the file was looked for: a run in the wrong folder shows here.
[[gnu::noinline, gnu::cold]] void tell_missing(const char* config_name) {
    const Named file = named(config_name, tools::config_name_width);
    char folder[4096];
    const bool relative = file.size > 0 && file.text[0] != '/';
    if (!relative) folder[0] = '\0';
    else if (getcwd(folder, sizeof folder) == nullptr) strcpy(folder, ".");
    Line line;
    line.add(
        "no configuration file %.*s: looked for %s%s%.*s, and a name that matches it without "
        "regard to case",
        file.size, file.text, folder, relative ? "/" : "", file.size, file.text);
    coblib_note(line.text);
}

// The file is opened first, on a stack without the buffers it is read into.
ParmStatus read_initial_program(char* program, const char* tag, const char* config_name) {
    int fd = -1;
    if (!coblib_open(config_name, tools::config_name_width, &fd)) {
        if (errno != ENOENT) tell(config_name, "cannot read", strerror(errno));
        else tell_missing(config_name);
        return no_config;
    }
    return read_open_file(fd, program, tag, config_name);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int PARMREAD(uint8_t* status, char* program,
                                                               const char* tag,
                                                               const char* config_name) {
    const void* items[] = {status, program, tag, config_name};
    size_t given = 0;
    for (const void* item : items) given += item != nullptr ? 1 : 0;
    if (given < sizeof items / sizeof items[0]) {
        tools::tell_too_few_items("PARMREAD", given, sizeof items / sizeof items[0]);
        return COBLIB_FAILED_CALL;
    }
    *status = read_initial_program(program, tag, config_name);
    return *status;
}
