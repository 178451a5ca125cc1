/*
 * Serves reads at any offset of an open file from one buffered window, which is refilled from the
 * wanted offset when the range is not wholly inside it.
 */
#include "runtime/posix/file_window.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace coblib {

bool read_at(int fd, uint64_t offset, void* out, size_t size) {
    auto* bytes = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file: a short file fails rather than giving part of the bytes.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool FileWindow::fill(uint32_t offset) const {
    const uint32_t want = size_ - offset < room_ ? size_ - offset : room_;
    // Emptied first, since a failed read may leave the buffer half overwritten.
    held_ = 0;
    if (!read_at(fd_, offset, buffer_, want)) return false;
    start_ = offset;
    held_ = want;
    return true;
}

bool FileWindow::read(const void* context, uint32_t offset, void* out, uint32_t size) {
    const auto& window = *static_cast<const FileWindow*>(context);
    // Subtracting avoids the 32-bit wrap that offset + size could have.
    if (offset > window.size_ || size > window.size_ - offset) return false;
    if (size > window.room_) return read_at(window.fd_, offset, out, size);
    // With 100 bytes held from 1000, 20 bytes at 1070 are inside; 40 at 1070 refill the window
    // from 1070.
    const bool inside = offset >= window.start_ && offset - window.start_ <= window.held_ &&
                        size <= window.held_ - (offset - window.start_);
    if (!inside && !window.fill(offset)) return false;
    memcpy(out, window.buffer_ + (offset - window.start_), size);
    return true;
}

}  // namespace coblib
