#pragma once
// How a `coblib:` line reaches standard error, for the run-time's lines
// (trace.h's Line) and for the tools modules, which do not link the
// run-time: standard output flushed first, so the line comes where it
// happened, then the whole line in one write(2), so that nothing else on
// standard error cuts it. libc alone.

#include <errno.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <unistd.h>

#include "runtime/posix/escape.h"

namespace coblib {

inline constexpr char line_prefix[] = "coblib: ";

// `size` bytes at `text`, its LF included.
inline void write_line(const char* text, size_t size) {
    fflush(stdout);
    while (size > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        text += written;
        size -= static_cast<size_t>(written);
    }
}

// A line whose parts are bounded: the prefix, what `format` makes, cut at
// the room (the callers' names are far shorter), control bytes as \xNN or,
// past the room, as '?', and LF. The run-time's own lines, whose names may
// be long, are made by trace.h's Line instead.
inline void vsay_short(const char* format, va_list args) {
    char line[1024];
    constexpr size_t prefix_size = sizeof line_prefix - 1;
    for (size_t i = 0; i < prefix_size; ++i) line[i] = line_prefix[i];
    const size_t room = sizeof line - prefix_size - 1;
    const int made = vsnprintf(line + prefix_size, room + 1, format, args);
    if (made < 0) return;
    size_t size = static_cast<size_t>(made) < room ? static_cast<size_t>(made) : room;
    const size_t controls = count_control_bytes(line + prefix_size, size);
    if (size + 3 * controls <= room) {
        size = escape_control_bytes(line + prefix_size, size, controls);
    } else {
        for (size_t i = prefix_size; i < prefix_size + size; ++i) {
            if (is_control_byte(line[i])) line[i] = '?';
        }
    }
    line[prefix_size + size] = '\n';
    write_line(line, prefix_size + size + 1);
}

inline void say_short(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void say_short(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsay_short(format, args);
    va_end(args);
}

}  // namespace coblib
