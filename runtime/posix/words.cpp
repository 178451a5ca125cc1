#include "runtime/posix/words.h"

namespace coblib {

int split_words(char* text, size_t size, char** argv, int argc) {
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == ' ') {
            text[i] = '\0';
        } else if (i == 0 || text[i - 1] == '\0') {
            argv[argc++] = text + i;
        }
    }
    return argc;
}

}  // namespace coblib
