#pragma once
// The bytes of a program or library file to look at: in memory, or read
// from an open descriptor with pread, which can fail but never raises a
// signal when the file shrinks underneath.

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

namespace coblib {

// Reads exactly `size` bytes at `offset`; false when they are not all there.
inline bool read_at(int fd, uint64_t offset, void* out, size_t size) {
    auto* bytes = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// `window` bytes are read at a time: a look at a file's headers costs few calls.
template <size_t window>
class WindowedSource {
public:
    WindowedSource(const uint8_t* data, uint64_t size) : data_(data), fd_(-1), start_(0), size_(size) {}
    // The `size` bytes from `start` of the open file.
    WindowedSource(int fd, uint64_t start, uint64_t size)
        : data_(nullptr), fd_(fd), start_(start), size_(size) {}

    uint64_t size() const { return size_; }

    // Reads `size` bytes at `offset`; false when they are not all there.
    bool read(uint64_t offset, uint8_t* out, size_t size) const {
        if (offset > size_ || size > size_ - offset) return false;
        if (data_ != nullptr) {
            memcpy(out, data_ + offset, size);
            return true;
        }
        if (size > sizeof window_) return read_at(fd_, start_ + offset, out, size);
        const bool inside = held_ > 0 && offset >= window_start_ && offset - window_start_ <= held_ &&
                            size <= held_ - (offset - window_start_);
        if (!inside) {
            const uint64_t left = size_ - offset;
            const size_t want = left < sizeof window_ ? static_cast<size_t>(left) : sizeof window_;
            held_ = 0;
            if (!read_at(fd_, start_ + offset, window_, want)) return false;
            window_start_ = offset;
            held_ = want;
        }
        memcpy(out, window_ + (offset - window_start_), size);
        return true;
    }

private:
    const uint8_t* data_;
    int fd_;
    uint64_t start_;
    uint64_t size_;
    mutable uint8_t window_[window];
    mutable uint64_t window_start_ = 0;
    mutable size_t held_ = 0;
};

// A library's member table and headers, a page at a time.
using ByteSource = WindowedSource<4096>;

// A program's ELF header and program headers, which fit in 1 KB for up to
// 17 program headers (a program has 8 to 14); the window is on the stack of
// every lookup, and a page of it would be one more page touched per launch.
using HeaderSource = WindowedSource<1024>;

}  // namespace coblib
