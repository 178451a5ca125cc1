#include "runtime/posix/anonymous_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

namespace coblib {

namespace {

// Seccomp profiles refuse memfd_create with EPERM or EACCES, old kernels
// lack it: any failure falls back to an unlinked temporary file.
int anonymous_file(const char* name) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd >= 0) return fd;
    const char* tmpdir = getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] != '\0') {
        const int in_tmpdir = open(tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0700);
        if (in_tmpdir >= 0) return in_tmpdir;
    }
    return open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0700);
}

// A file size limit raises SIGXFSZ on the write that passes it: ignored
// here, the write fails with EFBIG instead, and the load with it.
bool write_all(int fd, const uint8_t* data, size_t size) {
    struct sigaction ignore = {}, previous;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            break;
        }
        written += static_cast<size_t>(n);
    }
    const int failure = errno;
    sigaction(SIGXFSZ, &previous, nullptr);
    errno = failure;
    return written == size;
}

}  // namespace

int anonymous_copy(const ProgramImage& image, bool close_on_exec) {
    const int writer = anonymous_file(image.file);
    if (writer < 0) return -1;
    if (!write_all(writer, image.data, image.size)) {
        const int failure = errno;
        close(writer);
        errno = failure;
        return -1;
    }
    // Exec refuses a file still open for writing (ETXTBSY): only a reader is kept.
    char path[32];
    snprintf(path, sizeof path, "/proc/self/fd/%d", writer);
    const int reader = open(path, O_RDONLY | (close_on_exec ? O_CLOEXEC : 0));
    const int failure = errno;
    close(writer);
    errno = failure;
    return reader;
}

}  // namespace coblib
