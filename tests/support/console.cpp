/*
 * Composes the exact text the launchers are expected to write, for tests to compare with real
 * output. Lines that show a setting go through line_of, which pads the field and adds the newline,
 * so trailing spaces count in a comparison. The longer texts are joined from these lines in the
 * order they must appear.
 */
#include "tests/support/console.h"

#include "tests/support/fields.h"

namespace testing_support {

std::string line_of(const std::string& label, const std::string& field, size_t width) {
    return label + pad(field, width) + "\n";
}

std::string cannot_find(const std::string& name, size_t width) {
    return line_of("Cannot find ", name, width);
}

std::string attempting(const std::string& program) {
    return line_of("... attempting to start ", program, 64);
}

std::string echo(const std::string& app, const std::string& tag) {
    return line_of("Application name:- ", app, 64) +
           line_of("CFG filename    :- ", "ZIZERAZ.CFG", 65) +
           line_of("Tag name        :- ", tag, 32) +
           line_of("Tools Library   :- ", "RURERORO.LBR", 64);
}

std::string fallback_attempts(const std::string& app) {
    // For "ZIZERAZ" this is an attempt at ZIZERAZ.GNT, its failure, then an attempt at ZIZERAZ.INT
    // with no result line after it.
    return attempting(app + ".GNT") + cannot_find(app + ".GNT") + attempting(app + ".INT");
}

std::string fallback_without_library(const std::string& app) {
    return line_of("Cannot find application library ", app + ".LBR", 64) + fallback_attempts(app);
}

std::string report(const std::vector<std::string>& reasons, const char* initial_program,
                   const std::string& app_library, const std::string& tag) {
    std::string out =
        "Application did not execute\none or more of the following reasons may apply :-\n";
    for (const std::string& reason : reasons) out += reason + "\n";
    // The separating line holds one space; it is not empty.
    out += " \nExecutable Parameters:-\n";
    out += line_of("  configuration file  = ", "ZIZERAZ.CFG", 65);
    out += line_of("  tag prefix          = ", tag, 32);
    out += line_of("  tools library       = ", "RURERORO.LBR", 64);
    // Null drops the whole line, while an empty string would still give the label and 64 spaces.
    // The test must come first, as a std::string cannot be made from null.
    if (initial_program != nullptr) out += line_of("  initial program     = ", initial_program, 64);
    out += line_of("  application library = ", app_library, 64);
    return out;
}

}  // namespace testing_support
