#pragma once
// What the launchers write, as the user sees it: each setting and name at
// its field's full width.

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

// On standard error, when no run-time can be bound.
inline const std::string not_installed = "Cobol run time library not installed\r\n";

// On standard error, from PARMREAD, when the configuration has no section for the tag.
inline std::string no_section_for(const std::string& tag = "OAK") {
    return "coblib: no program for the tag " + tag + " in ZIZERAZ.CFG: no section for the tag\n";
}

inline const std::string no_initial_program = "Initial program has not been defined\n";
inline const std::string no_initapp = "Cannot find INITAPP.GNT\n";
inline const std::string no_parmread = "Cannot find PARMREAD.GNT\n";

std::string line_of(const std::string& label, const std::string& field, size_t width);
std::string cannot_find(const std::string& name, size_t width = 64);
std::string attempting(const std::string& program);

// The settings echo of a traced run.
std::string echo(const std::string& app = "ZIZERAZ", const std::string& tag = "OAK");

// The fallback's traced attempts: APP.GNT, not found, then APP.INT.
std::string fallback_attempts(const std::string& app = "ZIZERAZ");
// The same, after the application library was not found.
std::string fallback_without_library(const std::string& app = "ZIZERAZ");

// The reasons the failure report may give.
namespace reason {
inline const std::string tools_not_found = "  tools library not found";
inline const std::string tools_incomplete =
    "  tools library did not contain PARMREAD.GNT or INITAPP.GNT";
inline const std::string config_not_found = "  configuration file not found";
inline const std::string program_not_specified = "  initial program not specfied";
inline const std::string tag_not_recognised = "  tag name in configuration file not recognised";
inline const std::string program_not_found = "  initial program not found";
inline const std::string application_not_specified = "  application library/program not specified";
inline const std::string application_not_found = "  application library/program not found";
}  // namespace reason

// The reasons of a run that fell back and started nothing, by what went wrong first.
inline const std::vector<std::string> tools_missing = {
    reason::tools_not_found, reason::tools_incomplete, reason::program_not_specified,
    reason::tag_not_recognised, reason::application_not_found};
inline const std::vector<std::string> no_program_for_tag = {
    reason::program_not_specified, reason::tag_not_recognised, reason::application_not_found};
inline const std::vector<std::string> config_missing = {
    reason::config_not_found, reason::program_not_specified, reason::application_not_found};

// The failure report: its reasons, then the settings; `initial_program` is
// shown only when the run did not fall back (nullptr for a fallback).
std::string report(const std::vector<std::string>& reasons, const char* initial_program,
                   const std::string& app_library, const std::string& tag = "OAK");

}  // namespace testing_support
