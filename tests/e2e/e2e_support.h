#pragma once
// What the end-to-end cases share: the built files, folders laid out as an
// application folder, and the console texts of tests/support.

#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/console.h"
#include "tests/support/fields.h"
#include "tests/support/path.h"

namespace e2e {

using testing_support::attempting;
using testing_support::cannot_find;
using testing_support::config_missing;
using testing_support::echo;
using testing_support::fallback_attempts;
using testing_support::fallback_without_library;
using testing_support::line_of;
using testing_support::no_initapp;
using testing_support::no_initial_program;
using testing_support::no_parmread;
using testing_support::no_program_for_tag;
using testing_support::no_section_for;
using testing_support::not_installed;
using testing_support::pad;
using testing_support::path_with_folder;
using testing_support::report;
using testing_support::tools_missing;
namespace reason = testing_support::reason;

inline constexpr int failed_call = 254;

inline std::string cobol(const std::string& program) {
    return std::string(COBOL_FIXTURES) + "/" + program + ".GNT";
}

inline std::string config_for(const std::string& tag, const std::string& program) {
    return "[" + tag + "]\nprogram=" + program + "\n";
}

// An application folder for launcher-a: the run-time, the tools library and
// a configuration naming `program` for the tag OAK.
inline void lay_out(const Folder& folder, const std::string& program) {
    folder.copy(COBLIB_DLE, "COBLIB.DLE");
    folder.copy(TOOLS_LIBRARY, "RURERORO.LBR");
    folder.write("ZIZERAZ.CFG", config_for("OAK", program));
}

inline std::vector<std::string> no_path() { return {"PATH=/nonexistent"}; }

inline Outcome launch_a(const Folder& folder, const std::vector<std::string>& args,
                        const std::vector<std::string>& env = no_path()) {
    return run(LAUNCHER_A, args, env, folder.path());
}

// `err` without the run-time's lines for starts that found nothing.
inline std::string without_tried_starts(const std::string& err) {
    std::string kept;
    for (size_t at = 0; at < err.size();) {
        size_t end = err.find('\n', at);
        end = end == std::string::npos ? err.size() : end + 1;
        const std::string line = err.substr(at, end - at);
        const bool tried = line.rfind("coblib: start \"", 0) == 0 &&
                           line.find("\" not found; tried ") != std::string::npos;
        if (!tried) kept += line;
        at = end;
    }
    return kept;
}

}  // namespace e2e
