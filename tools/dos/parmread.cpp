// PARMREAD as a DOS module: reads the configuration file for a tag and gives
// back the name of the tag's initial program.
//
// Items, by reference: status (1 byte, out), program (64, out), tag (32, in),
// configuration file name (65, in). Status and return value: 0 a program was
// found and fills the program field, blank-padded; 1 the file names no usable
// program for the tag; 2 the file cannot be found or read. The program field
// is written only with status 0. The file is read through a small buffer and
// only up to the line that decides, so that it may be of any size and the
// module stays small.
// A file that names no program is told on standard error, with the line
// and the reason, as on Linux.
//
// With a program found, the libraries the tag's section names (library=)
// are loaded through the run-time, in order, before PARMREAD answers, as
// on Linux: the program then finds its subprograms in them as if it had
// CALLed each "NAME.LBR" itself. One that cannot be used or loaded is told
// on standard error, and the rest are still loaded.

#include "platform/dos/dos.h"
#include "platform/dos/module.h"
#include "tools/config.h"
#include "tools/items.h"

namespace {

enum ParmStatus : uint8_t { found = 0, no_program = 1, no_config = 2 };

// Hands the file at `path` to `scan` until it has decided; false when the
// file is missing or cannot be read.
bool read_file(const char* path, tools::ConfigScan& scan) {
    uint16_t handle;
    if (!dos::is_regular_file(path) || !dos::open_read(path, handle)) return false;
    char buffer[256];
    uint16_t done = 0;
    bool read_ok = true;
    bool decided = false;
    while (!decided && (read_ok = dos::read(handle, buffer, sizeof buffer, done)) && done > 0)
        decided = scan.feed(buffer, done);
    dos::close(handle);
    return read_ok;
}

size_t length(const char* text) {
    size_t size = 0;
    while (text[size] != '\0') ++size;
    return size;
}

void tell(const char* text, size_t size) { dos::module::tell_reason(text, size); }
void tell(const char* text) { tell(text, length(text)); }

void tell_number(uint32_t value) {
    char digits[10];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) tell(&digits[--count], 1);
}

void tell_no_program(const char* tag, const char* config_name, const tools::ConfigLookup& lookup) {
    tell("coblib: no program for the tag ");
    tell(tag, names::trailing_blanks_off(tag, tools::tag_width));
    tell(" in ");
    tell(config_name, names::trailing_blanks_off(config_name, tools::config_name_width));
    tell(": ");
    if (lookup.line > 0) {
        tell("line ");
        tell_number(lookup.line);
        tell(": ");
    }
    tell(tools::describe(lookup.outcome));
    if (lookup.column > 0) {
        tell(" at column ");
        tell_number(lookup.column);
    }
    tell("\r\n");
}

void load_library(void* context, tools::LibraryOutcome outcome, const char* name, size_t size,
                  uint32_t line) {
    const char* config_name = static_cast<const char*>(context);
    const size_t config_size = names::trailing_blanks_off(config_name, tools::config_name_width);
    if (outcome == tools::LibraryOutcome::library_found) {
        char library[tools::program_width + 1];
        __builtin_memcpy(library, name, size);
        library[size] = '\0';
        int result = 0;
        if (coblib_call(library, nullptr, 0, &result)) return;
        tell("coblib: cannot load the library ");
        tell(library);
        tell(" named in ");
        tell(config_name, config_size);
        tell(": line ");
        tell_number(line);
        tell(": not found or not usable\r\n");
        return;
    }
    tell("coblib: no library in ");
    tell(config_name, config_size);
    tell(": line ");
    tell_number(line);
    tell(": ");
    tell(tools::describe(outcome));
    tell("\r\n");
}

// The second reading, from the start: the tag's section to its end.
void load_libraries(const char* path, const char* tag, const char* config_name) {
    tools::ConfigScan scan(tag, tools::tag_width);
    scan.report_libraries(load_library, const_cast<char*>(config_name));
    if (read_file(path, scan)) scan.finish();
}

ParmStatus read_initial_program(char* program, const char* tag, const char* config_name) {
    char path[tools::config_name_width + 1];
    const size_t width = names::trailing_blanks_off(config_name, tools::config_name_width);
    if (width == 0) return no_config;
    for (size_t i = 0; i < width; ++i) path[i] = config_name[i] == '/' ? '\\' : config_name[i];
    path[width] = '\0';
    tools::ConfigScan scan(tag, tools::tag_width);
    if (!read_file(path, scan)) return no_config;
    const tools::ConfigLookup lookup = scan.finish();
    if (lookup.outcome != tools::ConfigOutcome::program_found) {
        tell_no_program(tag, config_name, lookup);
        return no_program;
    }
    tools::put_name(program, tools::program_width, lookup.name, lookup.name_size);
    load_libraries(path, tag, config_name);
    return found;
}

}  // namespace

uint16_t program_main() {
    char program[tools::program_width];
    char tag[tools::tag_width];
    char config_name[tools::config_name_width];
    using dos::module::read_item;
    if (!read_item(1, program, sizeof program) || !read_item(2, tag, sizeof tag) ||
        !read_item(3, config_name, sizeof config_name))
        return no_config;
    const char status = static_cast<char>(read_initial_program(program, tag, config_name));
    dos::module::write_item(0, &status, 1);
    if (status == found) dos::module::write_item(1, program, sizeof program);
    return static_cast<uint8_t>(status);
}
