/*
 * Prints one error line after flushing stdout; size bounds name, which needs no NUL.
 */
#include "runtime/posix/messages.h"

#include <stdio.h>

namespace coblib {

void report(const char* what, const char* name, size_t size, const char* why) {
    fflush(stdout);
    fprintf(stderr, "coblib: %s %.*s: %s\n", what, static_cast<int>(size), name, why);
}

}  // namespace coblib
