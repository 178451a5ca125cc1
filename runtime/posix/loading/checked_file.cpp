#include "runtime/posix/loading/checked_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace coblib {

namespace {

// Not the change time: unlinking a file, as a rename over it does, changes
// that of the file still held open, whose bytes are what they were.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

bool unchanged_since(int fd, const struct stat& then) {
    struct stat now;
    return fstat(fd, &now) == 0 && same_file(then, now);
}

bool CheckedFile::refuse(const char* why) {
    why_ = why;
    close();
    return false;
}

bool CheckedFile::open(const char* path) {
    close();
    // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
    // For the regular file fstat then insists on, the flag changes nothing.
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return refuse(strerror(errno));
    if (fstat(fd_, &info_) != 0) return refuse(strerror(errno));
    if (S_ISDIR(info_.st_mode)) return refuse(strerror(EISDIR));
    if (!S_ISREG(info_.st_mode)) return refuse("not a regular file");
    if (info_.st_size == 0) return refuse("empty");
    if (static_cast<uint64_t>(info_.st_size) > UINT32_MAX) return refuse("larger than 4 GiB");
    return true;
}

CheckedFile::Opened CheckedFile::open_if(const char* path,
                                         bool (*may_take)(const char* path,
                                                          const struct stat& file)) {
    if (!open(path)) return Opened::failed;
    if (may_take(path, info_)) return Opened::taken;
    close();
    return Opened::passed_over;
}

bool CheckedFile::on_noexec() const {
    struct statvfs info;
    return fstatvfs(fd_, &info) == 0 && (info.f_flag & ST_NOEXEC) != 0;
}

void CheckedFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int CheckedFile::take() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

}  // namespace coblib
