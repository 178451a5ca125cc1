#include "runtime/posix/notes.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "runtime/posix/trace.h"

namespace coblib::notes {

namespace {

bool launcher_traced = false;
bool started = false;

// Lines apart by NULs; a note past the room is let go, never cut. Taken
// from the heap at the first note: most runs hold none, and a static
// buffer would spread the run-time's small variables over more pages.
constexpr size_t held_room = 2 * PATH_MAX;
char* held = nullptr;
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
    hold(line, strlen(line));
}

void hold(const char* text, size_t size) {
    if (started || held_size + size + 1 > held_room) return;
    if (held == nullptr && (held = static_cast<char*>(malloc(held_room))) == nullptr) return;
    memcpy(held + held_size, text, size);
    held[held_size + size] = '\0';
    held_size += size + 1;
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
