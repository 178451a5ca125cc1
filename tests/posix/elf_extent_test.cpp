/*
 * Builds small ELF images in memory and checks the verdict elf_extent gives on whether what their
 * headers point to lies within a given size. elf64 and elf32 lay out a zeroed image and fill in
 * header fields through put; the table test hands each image over as a HeaderSource, while the
 * last test asks the same of an open descriptor. The verdict is one of inside, cut_short and
 * not_elf.
 */
#include "runtime/posix/loading/elf_extent.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace coblib {
namespace {

// Writes the low `width` bytes of `value`, least significant first, whatever the host's own order:
// 56 in two bytes becomes 38 00. The string is not grown, so `at + width` must lie within it.
void put(std::string& bytes, size_t at, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

struct Segment {
    uint64_t offset, size;
};

// A 64-bit little-endian ELF file of `size` bytes: its header, program
// headers at 64 for `segments`, and `sections` section headers at `shoff`.
std::string elf64(size_t size, const std::vector<Segment>& segments, uint64_t shoff = 0,
                  uint16_t sections = 0) {
    std::string bytes(size, '\0');
    // The magic is split in two literals because E is a hex digit and would be taken into the \x7f
    // escape. The two bytes after it say 64-bit and little-endian.
    bytes.replace(0, 6,
                  "\x7f"
                  "ELF\x02\x01");
    put(bytes, 16, 3, 2);                // e_type: ET_DYN
    put(bytes, 32, 64, 8);               // e_phoff
    put(bytes, 40, shoff, 8);            // e_shoff
    put(bytes, 54, 56, 2);               // e_phentsize
    put(bytes, 56, segments.size(), 2);  // e_phnum
    put(bytes, 58, 64, 2);               // e_shentsize
    put(bytes, 60, sections, 2);         // e_shnum
    for (size_t i = 0; i < segments.size(); ++i) {
        const size_t at = 64 + i * 56;
        // A header that would not fit is left out, though e_phnum still counts it. In an image of
        // 100 bytes the first would end at 64 + 56 = 120, so none is written.
        if (at + 56 > size) break;
        put(bytes, at, 1, 4);  // p_type: PT_LOAD
        put(bytes, at + 8, segments[i].offset, 8);
        put(bytes, at + 32, segments[i].size, 8);
    }
    return bytes;
}

// The same in the 32-bit layout: program headers of 32 bytes at 52.
std::string elf32(size_t size, const std::vector<Segment>& segments) {
    std::string bytes(size, '\0');
    bytes.replace(0, 6,
                  "\x7f"
                  "ELF\x01\x01");
    put(bytes, 16, 3, 2);
    put(bytes, 28, 52, 4);               // e_phoff
    put(bytes, 42, 32, 2);               // e_phentsize
    put(bytes, 44, segments.size(), 2);  // e_phnum
    for (size_t i = 0; i < segments.size(); ++i) {
        const size_t at = 52 + i * 32;
        put(bytes, at, 1, 4);
        put(bytes, at + 4, segments[i].offset, 4);
        put(bytes, at + 16, segments[i].size, 4);
    }
    return bytes;
}

struct Case {
    const char* what;
    std::string bytes;
    ElfExtent extent;
};

TEST(ElfExtent, TellsAWholeFileFromACutOne) {
    std::string big_endian = elf64(4096, {{0, 4096}});
    // Byte 5 names the data encoding, and 2 means big-endian; the fields themselves stay as they
    // were.
    big_endian[5] = 2;
    std::string short_entries = elf64(4096, {{0, 4096}});
    // 40 is less than the 56 bytes a 64-bit program header takes.
    put(short_entries, 54, 40, 2);
    // Found by the fuzzer: e_phentsize and e_phnum zero once divided by the size.
    std::string no_program_headers = elf64(4096, {{0, 4096}});
    // Four bytes from 54 on clear e_phentsize and e_phnum together.
    put(no_program_headers, 54, 0, 4);
    // The ends are tested to the byte: 3072 + 16 * 64 is 4096 and fits, a 17th section header does
    // not, and 2048 + 2049 is one byte too many. 16 + (2^64 - 1) wraps to 15, which a plain sum
    // would take for inside.
    const Case cases[] = {
        {"segments inside", elf64(4096, {{0, 4096}, {1024, 100}}), ElfExtent::inside},
        {"a segment ends exactly at the end", elf64(4096, {{4000, 96}}), ElfExtent::inside},
        {"sections inside", elf64(4096, {{0, 2048}}, 3072, 16), ElfExtent::inside},
        {"a segment runs past the end", elf64(4096, {{0, 1024}, {2048, 2049}}),
         ElfExtent::cut_short},
        {"a segment starts past the end", elf64(4096, {{5000, 1}}), ElfExtent::cut_short},
        {"a size that wraps around", elf64(4096, {{16, ~uint64_t{0}}}), ElfExtent::cut_short},
        {"program headers past the end", elf64(100, {{0, 50}}), ElfExtent::cut_short},
        {"section headers past the end", elf64(4096, {{0, 2048}}, 3072, 17), ElfExtent::cut_short},
        {"only the start of the header", elf64(4096, {{0, 10}}).substr(0, 40),
         ElfExtent::cut_short},
        {"32-bit, inside", elf32(512, {{0, 512}}), ElfExtent::inside},
        {"32-bit, a segment past the end", elf32(512, {{256, 300}}), ElfExtent::cut_short},
        {"big-endian", big_endian, ElfExtent::not_elf},
        {"program headers smaller than their kind", short_entries, ElfExtent::not_elf},
        {"no program headers, of size zero", no_program_headers, ElfExtent::not_elf},
        {"no program headers", elf64(4096, {}), ElfExtent::not_elf},
        {"not ELF", std::string(4096, '\xa5'), ElfExtent::not_elf},
        {"empty", "", ElfExtent::not_elf},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elf_extent(HeaderSource(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                          c.bytes.size())),
                  c.extent)
            << c.what;
    }
}

TEST(ElfExtent, ReadsAnOpenFile) {
    char name[] = "/tmp/elf-extent-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    unlink(name);
    // Many program headers, so that the table takes more than one read.
    std::vector<Segment> segments(100, Segment{0, 8192});
    // The table ends at 64 + 100 * 56 = 5664, well inside the 8192 bytes, so only the segments'
    // own extents decide.
    const std::string whole = elf64(8192, segments);
    ASSERT_EQ(write(fd, whole.data(), whole.size()), static_cast<ssize_t>(whole.size()));
    EXPECT_EQ(elf_extent(fd, whole.size()), ElfExtent::inside);
    // Only the last header changes, by one byte past the end, so a reader that stops early in the
    // table would still say inside.
    segments[99].size = 8193;
    const std::string cut = elf64(8192, segments);
    // The earlier write left the file position at the end, so this one names offset 0 to overwrite
    // in place and keep the length.
    ASSERT_EQ(pwrite(fd, cut.data(), cut.size(), 0), static_cast<ssize_t>(cut.size()));
    EXPECT_EQ(elf_extent(fd, cut.size()), ElfExtent::cut_short);
    close(fd);
}

}  // namespace
}  // namespace coblib
