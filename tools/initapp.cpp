// INITAPP: names the initial program of a tag, asking PARMREAD to read the
// configuration file.
//
// Items, by reference, as first to fifth parameters: status (1 byte, out),
// initial program (64, out), tag (32, in), tools library file name (12, in),
// configuration file name (65, in). Status: 0 found; 4 found, and the program
// is a member of the tools library, which must stay loaded; 1 no program for
// the tag; 2 configuration file not found; 3 PARMREAD not found. The program
// field is written only when a program was found. Gives back 0 when a program
// was found, else the status. Called with fewer items (a null pointer in
// their place, as the run-time hands over when a caller gives fewer), it
// says so on standard error, gives back the failed-call value at once and
// touches nothing else.

#include <stddef.h>
#include <stdint.h>

#include "runtime/program_api.h"
#include "runtime/protocol.h"
#include "tools/items.h"

namespace {

using protocol::LookupStatus;
using enum protocol::LookupStatus;

// PARMREAD's own status values.
enum : uint8_t { parm_found = 0, parm_no_config = 2 };

LookupStatus ask_parmread(char* program, const char* tag, const char* config_name) {
    // Preset so that a PARMREAD which leaves its items alone means "no program".
    uint8_t parm_status = 1;
    char name[tools::program_width];
    tools::put_name(name, sizeof name, "", 0);
    void* const items[] = {&parm_status, name, const_cast<char*>(tag),
                           const_cast<char*>(config_name)};
    int result = 0;
    if (!coblib_call("PARMREAD", items, 4, &result)) return no_parmread;
    if (parm_status == parm_no_config) return no_config;
    if (parm_status != parm_found || names::trailing_blanks_off(name, sizeof name) == 0)
        return no_program;
    tools::put_name(program, tools::program_width, name, sizeof name);
    return found;
}

LookupStatus place_of(const char* program, const char* tools_file) {
    const size_t size = names::trailing_blanks_off(program, tools::program_width);
    return coblib_library_has(tools_file, tools::tools_file_width, program, size)
               ? found_in_tools_library
               : found;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int INITAPP(uint8_t* status, char* program,
                                                              const char* tag,
                                                              const char* tools_file,
                                                              const char* config_name) {
    const void* items[] = {status, program, tag, tools_file, config_name};
    size_t given = 0;
    for (const void* item : items) given += item != nullptr ? 1 : 0;
    if (given < sizeof items / sizeof items[0]) {
        tools::tell_too_few_items("INITAPP", given, sizeof items / sizeof items[0]);
        return protocol::failed_call_value;
    }
    LookupStatus outcome = ask_parmread(program, tag, config_name);
    if (outcome == found) outcome = place_of(program, tools_file);
    *status = static_cast<uint8_t>(outcome);
    return outcome == found || outcome == found_in_tools_library ? 0 : *status;
}
