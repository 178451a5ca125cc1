#include "runtime/posix/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace coblib {

bool MappedFile::map(const char* path) {
    release();
    // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<uint64_t>(info.st_size) <= UINT32_MAX) {
        void* address =
            mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (address != MAP_FAILED) {
            // Only headers and the members used are read: no read-ahead around them.
            madvise(address, static_cast<size_t>(info.st_size), MADV_RANDOM);
            data_ = static_cast<const uint8_t*>(address);
            size_ = static_cast<size_t>(info.st_size);
            fd_ = fd;
            return true;
        }
    }
    close(fd);
    return false;
}

void MappedFile::release() {
    if (data_ != nullptr) munmap(const_cast<uint8_t*>(data_), size_);
    if (fd_ >= 0) close(fd_);
    data_ = nullptr;
    size_ = 0;
    fd_ = -1;
}

}  // namespace coblib
