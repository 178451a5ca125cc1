/* A module program: the C entry is named after the program. */
#include <unistd.h>

int BENCHMOD(void) {
    static const char line[] = "BENCHMOD started\n";
    return write(1, line, sizeof line - 1) == sizeof line - 1 ? 0 : 1;
}
