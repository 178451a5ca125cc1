/*
 * Replaces the process with an executable, run from its path or, for one out of a library, from an
 * anonymous copy; control returns only after a failed start, once it is reported.
 */
#include "runtime/posix/executables.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "runtime/posix/anonymous_file.h"
#include "runtime/posix/messages.h"
#include "runtime/protocol.h"

extern char** environ;

namespace coblib {

void start_executable(const ProgramImage& image, const char* text, size_t text_size) {
    constexpr size_t text_max = protocol::text_width;
    char words[text_max + 1];
    // One-byte words with a separator between them are the most a text can hold, so 5 bytes give
    // 3; the name and the closing null come on top.
    char* argv[2 + text_max / 2 + 1];
    int argc = 0;
    argv[argc++] = image.from_library() ? const_cast<char*>(image.file)
                                        : const_cast<char*>(image.path.text);
    memcpy(words, text, text_size);
    words[text_size] = '\0';
    argc = split_words(words, text_size, argv, argc);
    argv[argc] = nullptr;
    // A successful exec discards whatever stdio still buffers.
    fflush(stdout);
    if (!image.from_library()) {
        execv(image.path.text, argv);
    } else {
        // Not close-on-exec: a script's interpreter reads it through /dev/fd.
        const int fd = anonymous_copy(image, false);
        if (fd >= 0) {
            fexecve(fd, argv, environ);
            // close may change errno, and the report needs the reason the exec failed.
            const int failure = errno;
            close(fd);
            errno = failure;
        }
    }
    report("cannot start", image.file, image.file_size, strerror(errno));
}

}  // namespace coblib
