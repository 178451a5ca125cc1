#pragma once
// The two lines every sample program writes: "NAME: ROLE" and
// "Command line: [TEXT]", TEXT without its trailing blanks.
// SAMPLE_NAME and SAMPLE_ROLE come from the build.

#include <stddef.h>

namespace sample {

struct Lines {
    char intro[96];
    size_t intro_size;
    char command[160];
    size_t command_size;
};

inline void append(char* line, size_t room, size_t& size, const char* text, size_t count) {
    for (size_t i = 0; i < count && size < room; ++i) line[size++] = text[i];
}

inline size_t length(const char* text) {
    size_t size = 0;
    while (text[size] != '\0') ++size;
    return size;
}

inline void make_lines(const char* command, size_t width, Lines& lines) {
    while (width > 0 && (command[width - 1] == ' ' || command[width - 1] == '\r')) --width;
    lines.intro_size = 0;
    append(lines.intro, sizeof lines.intro, lines.intro_size, SAMPLE_NAME ": " SAMPLE_ROLE,
           length(SAMPLE_NAME ": " SAMPLE_ROLE));
    lines.command_size = 0;
    append(lines.command, sizeof lines.command, lines.command_size, "Command line: [", 15);
    append(lines.command, sizeof lines.command, lines.command_size, command, width);
    append(lines.command, sizeof lines.command, lines.command_size, "]", 1);
}

}  // namespace sample
