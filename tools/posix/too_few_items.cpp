/*
 * Words the too-few-items message by count: none given reads as a direct start, some given as a
 * short call.
 */
#include <stdio.h>

#include "runtime/program_api.h"
#include "tools/items.h"

namespace tools {

void tell_too_few_items(const char* program, size_t given, size_t wanted) {
    // Flushed first, so buffered standard output comes out ahead of the message.
    fflush(stdout);
    if (given == 0) {
        fprintf(stderr,
                "coblib: %s was started with no items: it needs the %zu its caller hands over, "
                "so it ends with %d\n",
                program, wanted, COBLIB_FAILED_CALL);
    } else {
        fprintf(stderr, "coblib: %s was called with %zu of its %zu items: it ends with %d\n",
                program, given, wanted, COBLIB_FAILED_CALL);
    }
}

}  // namespace tools
