#pragma once
// The one reader of library files: `ar` archives as `ar rc` writes them,
// GNU long names included. It reads through a small callback, so that it
// needs no heap and works over memory or over a file.

#include <stddef.h>
#include <stdint.h>

namespace runtime {

// Reads `size` bytes at `offset` into `out`; false when they cannot be read.
struct ArchiveSource {
    const void* context;
    bool (*read)(const void* context, uint32_t offset, void* out, uint32_t size);
    uint32_t size;
};

struct ArchiveBytes {
    const uint8_t* data;
    uint32_t size;
};

// A source over bytes in memory; `bytes` must outlive the source.
ArchiveSource memory_source(const ArchiveBytes& bytes);

inline constexpr size_t archive_name_max = 255;
inline constexpr size_t archive_message_max = 160;

struct ArchiveError {
    bool failed = false;
    char message[archive_message_max + 1] = {};
};

struct ArchiveMember {
    char name[archive_name_max + 1];
    size_t name_size;
    uint32_t data_offset;
    uint32_t data_size;
    // Where the next member's header would start.
    uint32_t next;
};

class ArchiveReader {
public:
    explicit ArchiveReader(ArchiveSource source) : source_(source) {}

    // Checks the magic and reads ahead to the long-name table, if any.
    bool open(ArchiveError& error);

    // Reads the program member whose header starts at `position` (the
    // symbol and long-name tables are stepped over). False at the end or
    // on an error, which `error` then tells.
    bool next(uint32_t position, ArchiveMember& member, ArchiveError& error) const;
    uint32_t first() const;

    // The member named exactly `name`, else the first in byte order of those
    // named so without regard to case; false when there is none or the
    // archive is corrupt (then `error` tells).
    bool find(const char* name, size_t size, ArchiveMember& member, ArchiveError& error) const;

    // Every member header is read and checked.
    bool check(ArchiveError& error) const;

private:
    struct Header;
    bool read_header(uint32_t position, Header& header, ArchiveError& error) const;
    bool member_name(const Header& header, uint32_t position, ArchiveMember& member,
                     ArchiveError& error) const;

    ArchiveSource source_;
    uint32_t long_names_offset_ = 0;
    uint32_t long_names_size_ = 0;
    bool has_long_names_ = false;
};

}  // namespace runtime
