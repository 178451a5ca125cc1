#include "runtime/dos/command_line.h"

#include "runtime/names.h"

namespace dos {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void take_words(const char* tail, size_t size, CommandLine& line) {
    line.size = 0;
    for (size_t i = 0; i < size && tail[i] != '\r'; ++i) {
        if (is_blank(tail[i]) && (line.size == 0 || is_blank(tail[i - 1]))) continue;
        if (line.size == sizeof line.text) break;
        line.text[line.size++] = is_blank(tail[i]) ? ' ' : tail[i];
    }
    line.size = names::trailing_blanks_off(line.text, line.size);
}

void set_text(const char* text, size_t size, CommandLine& line) {
    line.size = size < sizeof line.text ? size : sizeof line.text;
    for (size_t i = 0; i < line.size; ++i) line.text[i] = text[i];
}

}  // namespace dos
