#pragma once
// What the end-to-end cases share: the built files, folders laid out as an
// application folder, and the launcher's console texts at their widths.

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace e2e {

inline const std::string not_installed = "Cobol run time library not installed\r\n";
inline constexpr int failed_call = 254;

inline std::string pad(const std::string& text, size_t width) {
    std::string out = text;
    out.resize(width, ' ');
    return out;
}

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

inline std::string echo(const std::string& app, const std::string& tag) {
    return "Application name:- " + pad(app, 64) + "\n" +
           "CFG filename    :- " + pad("ZIZERAZ.CFG", 65) + "\n" +
           "Tag name        :- " + pad(tag, 32) + "\n" +
           "Tools Library   :- " + pad("RURERORO.LBR", 64) + "\n";
}

inline std::string line_of(const std::string& label, const std::string& field, size_t width) {
    return label + pad(field, width) + "\n";
}

// The failure report: its reasons, then the settings; `initial_program` is
// shown only when the run did not fall back (pass nullptr for a fallback).
inline std::string report(const std::vector<std::string>& reasons, const char* initial_program,
                          const std::string& app_library, const std::string& tag = "OAK") {
    std::string out = "Application did not execute\none or more of the following reasons may apply :-\n";
    for (const std::string& reason : reasons) out += reason + "\n";
    out += " \nExecutable Parameters:-\n";
    out += line_of("  configuration file  = ", "ZIZERAZ.CFG", 65);
    out += line_of("  tag prefix          = ", tag, 32);
    out += line_of("  tools library       = ", "RURERORO.LBR", 64);
    if (initial_program != nullptr) out += line_of("  initial program     = ", initial_program, 64);
    out += line_of("  application library = ", app_library, 64);
    return out;
}

inline const std::string tools_reasons[] = {
    "  tools library not found",
    "  tools library did not contain PARMREAD.GNT or INITAPP.GNT",
};

}  // namespace e2e
