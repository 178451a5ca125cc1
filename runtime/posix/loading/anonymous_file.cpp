#include "runtime/posix/loading/anonymous_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include "runtime/posix/loading/byte_source.h"
#include "runtime/posix/loading/checked_file.h"
#include "runtime/posix/run_state.h"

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

// The bytes from `done` on through a buffer, where the kernel cannot send
// between the two files; apart, so that the buffer is on no stack otherwise.
[[gnu::noinline]] bool copy_through_buffer(const ProgramImage& image, int to, size_t done) {
    uint8_t buffer[16 * 1024];
    while (done < image.size) {
        const size_t chunk = image.size - done < sizeof buffer ? image.size - done : sizeof buffer;
        if (!read_at(image.fd, image.start + done, buffer, chunk)) {
            errno = EIO;
            return false;
        }
        for (size_t written = 0; written < chunk;) {
            const ssize_t n = write(to, buffer + written, chunk - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0) errno = EIO;
                return false;
            }
            written += static_cast<size_t>(n);
        }
        done += chunk;
    }
    return true;
}

// Copies the member in the kernel, without passing its bytes through the
// run-time, or, where the kernel cannot send between the two files, through
// a buffer.
bool copy_member(const ProgramImage& image, int to) {
    off_t from = static_cast<off_t>(image.start);
    size_t done = 0;
    while (done < image.size) {
        const ssize_t n = sendfile(to, image.fd, &from, image.size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        if (done > 0 || (errno != EINVAL && errno != ENOSYS)) return false;
        break;
    }
    return done == image.size || copy_through_buffer(image, to, done);
}

bool file_size_limited() {
    FileSizeLimit& asked = run_state().file_size_limit;
    if (!asked.known) {
        struct rlimit limit;
        asked.limited = getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY;
        asked.known = true;
    }
    return asked.limited;
}

// A file size limit raises SIGXFSZ on the write that passes it: ignored
// here, the write fails with EFBIG instead, and the load with it.
bool copy_without_signal(const ProgramImage& image, int to) {
    if (!file_size_limited()) return copy_member(image, to);
    struct sigaction ignore = {}, previous;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    const bool copied = copy_member(image, to);
    const int failure = errno;
    sigaction(SIGXFSZ, &previous, nullptr);
    errno = failure;
    return copied;
}

}  // namespace

bool copy_member_to(const ProgramImage& image, int to, const char*& why) {
    if (!copy_without_signal(image, to)) {
        why = strerror(errno);
        return false;
    }
    // The bytes copied must be those the member table was read from.
    if (!unchanged_since(image.fd, image.library_state)) {
        why = "its library changed while it was read";
        return false;
    }
    return true;
}

int anonymous_copy(const ProgramImage& image, bool for_exec, bool close_on_exec, const char*& why) {
    const int writer = anonymous_file(image.file);
    if (writer < 0) {
        why = strerror(errno);
        return -1;
    }
    if (!copy_member_to(image, writer, why)) {
        close(writer);
        return -1;
    }
    // The loader opens the copy afresh, by its path.
    if (!for_exec) return writer;
    // Exec refuses a file still open for writing (ETXTBSY): only a reader is kept.
    char path[32];
    snprintf(path, sizeof path, "/proc/self/fd/%d", writer);
    const int reader = open(path, O_RDONLY | (close_on_exec ? O_CLOEXEC : 0));
    if (reader < 0) why = strerror(errno);
    close(writer);
    return reader;
}

}  // namespace coblib
