#pragma once
// The bytes of a program or library file to look at: in memory, or read
// from an open descriptor with pread, which can fail but never raises a
// signal when the file shrinks underneath.

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace coblib {

// The number `width` bytes long at `p`, lowest byte first, as the headers
// of the programs this run-time loads hold their numbers.
inline uint64_t little(const uint8_t* p, size_t width) {
    uint64_t value = 0;
    for (size_t i = width; i > 0; --i) value = value << 8 | p[i - 1];
    return value;
}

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

// The bytes in memory, or `size` bytes from `start` of an open file, read
// through a window of the file: a look at its headers costs few calls.
class WindowedReader {
public:
    WindowedReader(const uint8_t* data, uint64_t size)
        : data_(data), fd_(-1), start_(0), size_(size) {}
    WindowedReader(int fd, uint64_t start, uint64_t size)
        : data_(nullptr), fd_(fd), start_(start), size_(size) {}

    uint64_t size() const { return size_; }

protected:
    // Reads `size` bytes at `offset` through the `room` bytes at `window`,
    // or straight from the file when there is none; false when they are not
    // all there.
    bool read_through(uint8_t* window, size_t room, uint64_t offset, uint8_t* out,
                      size_t size) const {
        if (offset > size_ || size > size_ - offset) return false;
        if (data_ != nullptr) {
            memcpy(out, data_ + offset, size);
            return true;
        }
        if (window == nullptr || size > room) return read_at(fd_, start_ + offset, out, size);
        const bool inside = held_ > 0 && offset >= window_start_ &&
                            offset - window_start_ <= held_ &&
                            size <= held_ - (offset - window_start_);
        if (!inside) {
            const uint64_t left = size_ - offset;
            const size_t want = left < room ? static_cast<size_t>(left) : room;
            held_ = 0;
            if (!read_at(fd_, start_ + offset, window, want)) return false;
            window_start_ = offset;
            held_ = want;
        }
        memcpy(out, window + (offset - window_start_), size);
        return true;
    }

    bool in_memory() const { return data_ != nullptr; }

private:
    const uint8_t* data_;
    int fd_;
    uint64_t start_;
    uint64_t size_;
    mutable uint64_t window_start_ = 0;
    mutable size_t held_ = 0;
};

// The window in the source itself.
template <size_t window>
class WindowedSource : public WindowedReader {
public:
    using WindowedReader::WindowedReader;

    bool read(uint64_t offset, uint8_t* out, size_t size) const {
        return read_through(window_, sizeof window_, offset, out, size);
    }

private:
    mutable uint8_t window_[window];
};

// A library's member table and headers, a page at a time. The walk of a
// table is deep in a launch's stack, where a page of window would push the
// stack a page deeper: the window is on the heap, taken at the first read
// of the file, and reads go straight to the file when there is no room.
class ByteSource : public WindowedReader {
public:
    using WindowedReader::WindowedReader;
    ~ByteSource() { free(window_); }
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    bool read(uint64_t offset, uint8_t* out, size_t size) const {
        if (window_ == nullptr && !in_memory()) window_ = static_cast<uint8_t*>(malloc(room));
        return read_through(window_, room, offset, out, size);
    }

private:
    static constexpr size_t room = 4096;
    mutable uint8_t* window_ = nullptr;
};

// A program's ELF header and program headers, which fit in 1 KB for up to
// 17 program headers (a program has 8 to 14); the window is on the stack of
// every lookup, and a page of it would be one more page touched per launch.
using HeaderSource = WindowedSource<1024>;

}  // namespace coblib
