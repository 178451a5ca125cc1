#pragma once
// A program or library file opened once: checked through the descriptor it
// is then read, loaded or executed from, so that a file swapped in between
// (a FIFO, another file) is never what is used, and read with pread, so
// that a file cut short underneath is a refusal, not SIGBUS.

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

namespace coblib {

inline constexpr const char* changed_while_read = "changed while it was read";

// Whether the open file is still the one `then` describes: same file, size
// and modification time.
bool unchanged_since(int fd, const struct stat& then);

class CheckedFile {
public:
    CheckedFile() = default;
    ~CheckedFile() { close(); }
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    // Opens a readable, non-empty regular file of at most 4 GiB; false, with
    // the reason in why(), when it cannot.
    bool open(const char* path);
    // What opening a file a search found came to: a file that may not be
    // taken is closed again, and the search passes over it.
    enum class Opened { taken, passed_over, failed };
    Opened open_if(const char* path, bool (*may_take)(const char* path, const struct stat& file));
    // Whether the file is on a file system mounted without leave to run programs.
    bool on_noexec() const;
    void close();
    // The descriptor now belongs to the caller.
    int take();

    int fd() const { return fd_; }
    const struct stat& info() const { return info_; }
    uint64_t size() const { return static_cast<uint64_t>(info_.st_size); }
    const char* why() const { return why_; }

private:
    bool refuse(const char* why);

    int fd_ = -1;
    struct stat info_ = {};
    const char* why_ = "";
};

}  // namespace coblib
