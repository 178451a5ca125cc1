/*
 * Answers false to both questions and leaves the ProgramFile as it was.
 */
#include "runtime/dos/library.h"

namespace dos {

bool is_library(const char*) { return false; }
bool find_member(const char*, const Name&, ProgramFile&) { return false; }

}  // namespace dos
