// COBLIB.DLE: the run-time's services as the C table handed to the program
// it enters, and the C API for programs running under it.

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "runtime/file_name.h"
#include "runtime/posix/coblib_api.h"
#include "runtime/posix/files/paths.h"
#include "runtime/posix/loading/libraries.h"
#include "runtime/posix/messages.h"
#include "runtime/posix/notes.h"
#include "runtime/posix/program_search.h"
#include "runtime/posix/programs.h"
#include "runtime/posix/run_state.h"
#include "runtime/posix/search/names.h"
#include "runtime/posix/trace.h"
#include "runtime/protocol.h"

namespace coblib {

namespace {

constexpr size_t text_max = protocol::text_width;

CommandLineState& command_line() { return run_state().command_line; }

runtime::Field field_of(coblib_field f) { return runtime::Field{f.data, f.width}; }
runtime::Text text_of(const char* data, size_t width) { return runtime::Text{data, width}; }

bool is_library_name(const char* name, size_t size) {
    return names::has_extension(name, size, "LBR", 3);
}

// The name of a length-prefixed field: its length byte, then at most that many characters.
size_t prefixed_width(const char* field, size_t width) {
    // A field of width 0 has no length byte to read.
    if (width == 0) return 0;
    const size_t length = static_cast<unsigned char>(field[0]);
    // The length byte is capped by the room after it: in a field of width 9, a length byte of 200
    // still gives at most 8 characters. Trailing spaces are then dropped from what remains.
    return name_width(field + 1, length < width - 1 ? length : width - 1);
}

// Joins the arguments after argv[0] with single spaces, cuts them at the field's width and pads
// with spaces: "A" and "BC" in a field of 6 give "A BC" and two spaces. No terminating null is
// written.
void accept_command_line(char* text, size_t width) {
    size_t used = 0;
    for (int i = 1; i < command_line().process_argc; ++i) {
        if (i > 1 && used < width) text[used++] = ' ';
        for (const char* c = command_line().process_argv[i]; *c != '\0' && used < width; ++c)
            text[used++] = *c;
    }
    memset(text + used, ' ', width - used);
}

void set_command_line(const char* text, size_t width) {
    // Text beyond text_max is cut. The size is kept beside the text because no null is added;
    // start_program passes both on.
    command_line().next_command_line_size = width < text_max ? width : text_max;
    memcpy(command_line().next_command_line, text, command_line().next_command_line_size);
}

void display_part(const char* text, size_t width) { fwrite(text, 1, width, stdout); }

void display_line(const char* text, size_t width) {
    fwrite(text, 1, width, stdout);
    fputc('\n', stdout);
}

int call_program(const char* name, size_t width, const coblib_field* items, size_t count,
                 uint16_t* value) {
    void* pointers[item_max];
    for (size_t i = 0; i < count && i < item_max; ++i) pointers[i] = items[i].data;
    // Only the data addresses of the items go on, not their widths. The result is narrowed to 16
    // bits for the caller, so -1 arrives as 65535; whether the program was found is the separate
    // return value.
    const CallOutcome outcome = call_named(name, name_width(name, width), pointers, count);
    *value = static_cast<uint16_t>(outcome.result);
    return outcome.found;
}

void cancel_program(const char* name, size_t width) { cancel(name, name_width(name, width)); }

// The parameter name_width hides the function of that name here, so the name goes on at its full
// width, trailing spaces included.
void split_file_name(const char* name, size_t name_width, coblib_field dir, coblib_field file,
                     coblib_field spare) {
    runtime::split_file_name(text_of(name, name_width), field_of(dir), field_of(file),
                             field_of(spare));
}

void join_file_name(coblib_field result, const char* dir, size_t dir_width, const char* file,
                    size_t file_width, const char* ext, size_t ext_width) {
    runtime::join_file_name(field_of(result), text_of(dir, dir_width), text_of(file, file_width),
                            text_of(ext, ext_width));
}

void query_library(coblib_field answer, const char* function, size_t function_width,
                   const char* library, size_t library_width) {
    // For another function code, or an answer field without room, the answer is left as it was.
    // The width tests come first because the first byte of each field is touched later.
    if (answer.width == 0 || function_width == 0 ||
        static_cast<uint8_t>(function[0]) != protocol::query_function) {
        return;
    }
    const bool loaded = library_loaded(library + 1, prefixed_width(library, library_width));
    answer.data[0] =
        static_cast<char>(loaded ? protocol::library_loaded : protocol::library_not_loaded);
}

// The unnamed first parameter is the answer field that the table's signature requires; nothing is
// written to it. The started program gets the command line last stored by set_command_line.
void start_program(coblib_field, const char* function, size_t function_width, const char* program,
                   size_t program_width) {
    if (function_width == 0 || static_cast<uint8_t>(function[0]) != protocol::start_function)
        return;
    start(program + 1, prefixed_width(program, program_width), command_line().next_command_line,
          command_line().next_command_line_size);
}

// The launcher ends the run itself only when nothing started.
void end_run(uint16_t code) {
    // Held notes go out before stop_run, since the write at the end of COBRUN is not reached if
    // the run ends here.
    notes::write_held();
    stop_run(code);
}

void trace_runtime() {
    Dl_info info;
    // The address of this very function lets dladdr name the loaded file that contains it. With
    // call tracing off, the lookup is not made at all.
    if (!trace::on(trace::calls) || dladdr(reinterpret_cast<void*>(&trace_runtime), &info) == 0 ||
        info.dli_fname == nullptr) {
        return;
    }
    // The start-up may have opened it through a descriptor's name.
    char real[PATH_MAX];
    trace::say("run-time %s", realpath(info.dli_fname, real) != nullptr ? real : info.dli_fname);
}

// The libraries COB_PRE_LOAD names (its entries with the extension LBR,
// colon-separated, as libcob reads it; libcob itself passes them over),
// loaded in order before the launcher runs.
void load_preloaded_libraries() {
    // The callback returns false even after a failed load, so one bad entry is reported and the
    // later ones are still tried.
    each_list_entry(getenv("COB_PRE_LOAD"), [](const char* entry, size_t size) {
        if (size > 0 && is_library_name(entry, size) && !load_library_traced(entry, size)) {
            report("cannot load the library", entry, size,
                   "named in COB_PRE_LOAD, not found or not usable");
        }
        return false;
    });
}

// The initialisers are matched by position, so their order must follow the members of
// coblib_services. Swapping two with the same signature, such as display_part and display_line,
// would still compile.
const coblib_services services = {
    COBLIB_SERVICES_VERSION,
    sizeof(coblib_services),
    accept_command_line,
    set_command_line,
    display_part,
    display_line,
    call_program,
    cancel_program,
    split_file_name,
    join_file_name,
    query_library,
    start_program,
    end_run,
};

}  // namespace

}  // namespace coblib

// C linkage keeps the names unmangled for lookup by dlsym, and default visibility exports them
// even in a build that hides symbols.
#define COBLIB_EXPORT extern "C" __attribute__((visibility("default")))

// Stores the arguments before trigger runs, because accept_command_line reads them through the
// table. Only the pointer argv is kept, so the array must outlive the run. Preloaded libraries are
// loaded before the program is entered.
COBLIB_EXPORT int COBRUN(int argc, char** argv, coblib_program trigger) {
    coblib::command_line().process_argc = argc;
    coblib::command_line().process_argv = argv;
    coblib::notes::read_launcher_switch(argc, argv);
    coblib::trace_runtime();
    coblib::load_preloaded_libraries();
    trigger(&coblib::services);
    // Pushes out what the display services left in stdout's buffer before the held notes are
    // written.
    fflush(stdout);
    coblib::notes::write_held();
    return 0;
}

// The name must end in a null and is passed without trimming spaces, unlike in call_program. The
// result is set even when nothing was found, so the return value has to be checked first.
COBLIB_EXPORT int coblib_call(const char* name, void* const* items, size_t count, int* result) {
    const coblib::CallOutcome outcome = coblib::call_named(name, strlen(name), items, count);
    *result = outcome.result;
    return outcome.found;
}

// On success the caller owns the descriptor and must close it. It may refer to something other
// than a regular file, such as a folder, which open_named leaves the caller to check. On failure
// it is -1, with errno set.
COBLIB_EXPORT int coblib_open(const char* name, size_t width, int* fd) {
    *fd = coblib::open_named(name, width);
    return *fd >= 0;
}

COBLIB_EXPORT int coblib_library_has(const char* library, size_t library_width, const char* program,
                                     size_t program_width) {
    return coblib::library_has(library, coblib::name_width(library, library_width), program,
                               coblib::name_width(program, program_width));
}

// The line goes through "%s", so a percent sign in it is printed as it stands and not read as a
// format.
COBLIB_EXPORT void coblib_note(const char* line) { coblib::notes::note("%s", line); }
