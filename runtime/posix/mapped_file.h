#pragma once
// A program or library file mapped for reading.

#include <stddef.h>
#include <stdint.h>

namespace coblib {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile() { release(); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps a readable, non-empty regular file; false when it cannot.
    bool map(const char* path);
    void release();
    // The mapping and the open file now belong to the caller.
    void keep() {
        data_ = nullptr;
        size_ = 0;
        fd_ = -1;
    }

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    // The file, open for reading while it is mapped.
    int fd() const { return fd_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    int fd_ = -1;
};

}  // namespace coblib
