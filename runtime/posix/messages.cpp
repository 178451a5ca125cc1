#include "runtime/posix/messages.h"

#include "runtime/posix/trace.h"

namespace coblib {

void report(const char* what, const char* name, size_t size, const char* why) {
    trace::Line line;
    line.addf("%s ", what).add(name, size).addf(": %s", why);
    line.write();
}

}  // namespace coblib
