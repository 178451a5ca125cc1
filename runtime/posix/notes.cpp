#include "runtime/posix/notes.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "runtime/posix/run_state.h"
#include "runtime/posix/trace.h"

namespace coblib::notes {

namespace {

// A note past the room is let go, never cut.
constexpr size_t held_room = 2 * PATH_MAX;

State& notes() { return run_state().notes; }

}  // namespace

void read_launcher_switch(int argc, char* const* argv) {
    const char* first = argc > 1 && argv[1] != nullptr ? argv[1] : "";
    notes().launcher_traced =
        first[0] == '/' && first[1] == '+' && (first[2] == 'T' || first[2] == 't');
}

void note(const char* format, ...) {
    char line[PATH_MAX + 256];
    va_list args;
    va_start(args, format);
    const int size = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (size < 0) return;
    if (notes().launcher_traced || trace::on(trace::calls)) {
        trace::say("%s", line);
        return;
    }
    hold(line, strlen(line));
}

void hold(const char* text, size_t size) {
    if (notes().started || notes().held_size + size + 1 > held_room) return;
    if (notes().held == nullptr &&
        (notes().held = static_cast<char*>(malloc(held_room))) == nullptr)
        return;
    memcpy(notes().held + notes().held_size, text, size);
    notes().held[notes().held_size + size] = '\0';
    notes().held_size += size + 1;
}

void drop() {
    notes().started = true;
    notes().held_size = 0;
}

void write_held() {
    for (size_t at = 0; at < notes().held_size; at += strlen(notes().held + at) + 1)
        trace::say("%s", notes().held + at);
    notes().held_size = 0;
}

}  // namespace coblib::notes
