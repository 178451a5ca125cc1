#include "runtime/posix/notes.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "runtime/posix/trace.h"

namespace coblib::notes {

namespace {

bool launcher_traced = false;
bool started = false;

// Lines apart by NULs; a note past the room is let go, never cut.
char held[2 * PATH_MAX];
size_t held_size = 0;

}  // namespace

void read_launcher_switch(int argc, char* const* argv) {
    const char* first = argc > 1 && argv[1] != nullptr ? argv[1] : "";
    launcher_traced = first[0] == '/' && first[1] == '+' && (first[2] == 'T' || first[2] == 't');
}

void note(const char* format, ...) {
    char line[PATH_MAX + 256];
    va_list args;
    va_start(args, format);
    const int size = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (size < 0) return;
    if (launcher_traced || trace::on(trace::calls)) {
        trace::say("%s", line);
        return;
    }
    const size_t length = strlen(line);
    if (started || held_size + length + 1 > sizeof held) return;
    memcpy(held + held_size, line, length + 1);
    held_size += length + 1;
}

void drop() {
    started = true;
    held_size = 0;
}

void write_held() {
    for (size_t at = 0; at < held_size; at += strlen(held + at) + 1) trace::say("%s", held + at);
    held_size = 0;
}

}  // namespace coblib::notes
