#include "runtime/posix/loading/executables.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "runtime/posix/loading/anonymous_file.h"
#include "runtime/posix/loading/elf_extent.h"
#include "runtime/posix/loading/member_cache.h"
#include "runtime/posix/messages.h"
#include "runtime/posix/trace.h"
#include "runtime/posix/words.h"
#include "runtime/protocol.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX puts it in no header

namespace coblib {

namespace {

bool is_script(const ProgramImage& image) {
    // An image too short for two bytes fails the read and counts as no script.
    uint8_t start[2];
    return image.bytes().read(0, start, 2) && start[0] == '#' && start[1] == '!';
}

// The descriptor to execute, the checked file's or the member's copy. An
// ELF program is executed from a close-on-exec descriptor, so that none of
// the run-time's survives into it; a script's interpreter reads the script
// through /dev/fd, so its descriptor stays open, the only one.
int executable_descriptor(const ProgramImage& image, bool script, const char*& why) {
    const int fd = image.from_library() ? anonymous_copy(image, true, !script, why) : image.fd;
    if (fd < 0) return -1;
    if (script && !image.from_library()) fcntl(fd, F_SETFD, 0);
    return fd;
}

}  // namespace

void start_executable(const ProgramImage& image, const char* text, size_t text_size) {
    constexpr size_t text_max = protocol::text_width;
    char words[text_max + 1];
    char* argv[2 + text_max / 2 + 1];
    int argc = 0;
    argv[argc++] = image.from_library() ? const_cast<char*>(image.file) : image.path;
    memcpy(words, text, text_size);
    words[text_size] = '\0';
    argc = split_words(words, text_size, argv, argc);
    argv[argc] = nullptr;
    const bool script = is_script(image);
    const char* why = "";
    if (elf_extent(image.bytes()) == ElfExtent::cut_short) {
        report("cannot start", image.file, image.file_size, "file cut short");
        return;
    }
    if (image.from_library() && image.library_noexec) {
        report("cannot start", image.file, image.file_size,
               "its library is on a file system mounted noexec");
        return;
    }
    FileIdentity identity;
    if (const char* entry = image.from_library() ? cached_member(image, identity) : nullptr) {
        fflush(stdout);
        execve(entry, argv, environ);
        if (trace::on(trace::cache)) {
            trace::say("member cache entry of %s not started (%s): copied out instead", image.file,
                       strerror(errno));
        }
    }
    const int fd = executable_descriptor(image, script, why);
    if (fd >= 0) {
        fflush(stdout);
        fexecve(fd, argv, environ);
        why = strerror(errno);
        if (image.from_library()) close(fd);
    }
    report("cannot start", image.file, image.file_size, why);
}

}  // namespace coblib
