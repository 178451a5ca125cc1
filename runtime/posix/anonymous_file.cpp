#include "runtime/posix/anonymous_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace coblib {

namespace {

// An unlinked temporary file stands in where the kernel has no memfd_create.
int anonymous_file(const char* name, bool close_on_exec) {
    const int fd = memfd_create(name, close_on_exec ? MFD_CLOEXEC : 0);
    if (fd >= 0 || errno != ENOSYS) return fd;
    return open("/tmp", O_TMPFILE | O_RDWR | (close_on_exec ? O_CLOEXEC : 0), 0700);
}

// Copies in the kernel from the library file: several times faster than
// writing from its mapping. False, having copied nothing, where the kernel
// cannot copy between these files.
bool copy_in_kernel(const ProgramImage& image, int fd, bool& failed) {
    off_t from = image.library_offset;
    size_t copied = 0;
    while (copied < image.size) {
        const ssize_t n = copy_file_range(image.library_fd, &from, fd, nullptr, image.size - copied, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed = copied > 0 || n == 0;
            return false;
        }
        copied += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int anonymous_copy(const ProgramImage& image, bool close_on_exec) {
    const int fd = anonymous_file(image.file, close_on_exec);
    if (fd < 0) return -1;
    bool failed = false;
    if (image.from_library() && copy_in_kernel(image, fd, failed)) return fd;
    if (failed) {
        close(fd);
        return -1;
    }
    size_t written = 0;
    while (written < image.size) {
        const ssize_t n = write(fd, image.data + written, image.size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            return -1;
        }
        written += static_cast<size_t>(n);
    }
    return fd;
}

}  // namespace coblib
