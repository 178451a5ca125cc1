#pragma once
// An archive read through an open descriptor with pread, a window of it at
// a time: headers close together cost one read, and a file cut short
// underneath is a read that fails, never a signal.

#include <stddef.h>
#include <stdint.h>

#include "runtime/archive.h"

namespace coblib {

class FileWindow {
public:
    // `buffer` of `room` bytes holds the window; it and the window outlive the source.
    FileWindow(int fd, uint32_t size, uint8_t* buffer, uint32_t room)
        : fd_(fd), size_(size), buffer_(buffer), room_(room) {}

    runtime::ArchiveSource source() const { return runtime::ArchiveSource{this, read, size_}; }

private:
    static bool read(const void* context, uint32_t offset, void* out, uint32_t size);
    bool fill(uint32_t offset) const;

    int fd_;
    uint32_t size_;
    uint8_t* buffer_;
    uint32_t room_;
    mutable uint32_t start_ = 0;
    mutable uint32_t held_ = 0;
};

// Reads exactly `size` bytes at `offset`; false when they are not all there.
bool read_at(int fd, uint64_t offset, void* out, size_t size);

}  // namespace coblib
