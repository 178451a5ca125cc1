#include "runtime/posix/line_writer.h"
#include "runtime/program_api.h"
#include "tools/items.h"

namespace tools {

void tell_too_few_items(const char* program, size_t given, size_t wanted) {
    if (given == 0) {
        coblib::say_short(
            "%s was started with no items: it needs the %zu its caller hands over, so it ends "
            "with %d",
            program, wanted, COBLIB_FAILED_CALL);
    } else {
        coblib::say_short("%s was called with %zu of its %zu items: it ends with %d", program,
                          given, wanted, COBLIB_FAILED_CALL);
    }
}

}  // namespace tools
