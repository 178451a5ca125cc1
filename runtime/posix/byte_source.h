#pragma once
// The bytes of a program file to look at: in memory, or read from an open
// descriptor with pread, which can fail but never raises a signal when the
// file shrinks underneath.

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

namespace coblib {

class ByteSource {
public:
    ByteSource(const uint8_t* data, uint64_t size) : data_(data), fd_(-1), size_(size) {}
    ByteSource(int fd, uint64_t size) : data_(nullptr), fd_(fd), size_(size) {}

    uint64_t size() const { return size_; }

    // Reads `size` bytes at `offset`; false when they are not all there.
    bool read(uint64_t offset, uint8_t* out, size_t size) const {
        if (offset > size_ || size > size_ - offset) return false;
        if (data_ != nullptr) {
            memcpy(out, data_ + offset, size);
            return true;
        }
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

private:
    const uint8_t* data_;
    int fd_;
    uint64_t size_;
};

}  // namespace coblib
