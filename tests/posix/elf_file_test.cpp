/*
 * Checks that ELF headers, program headers and dynamic entries are decoded from the right offsets
 * and widths in both the 32-bit and the 64-bit layout. Hand-made byte strings go through
 * read_elf_header, and the ElfHeader it fills then tells segment_at and dynamic_at which layout to
 * use. Refusals are covered too: foreign identification bytes give not_elf, and a header that ends
 * early gives cut_short.
 */
#include "runtime/posix/loading/elf_file.h"

#include <gtest/gtest.h>

#include <string>

namespace coblib {
namespace {

// Stores `value` little-endian over bytes the string already has; it does not make room.
void put(std::string& bytes, size_t at, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// The HeaderSource only points at the string, so a temporary passed as `bytes` serves: it lives
// until the call's full expression ends.
ElfRead read(const std::string& bytes, ElfHeader& header) {
    return read_elf_header(
        HeaderSource(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), header);
}

// Each field a value of its own, so that one read at another's place shows.
std::string header64() {
    // Exactly the size of the header, with no tables behind it. The offsets and counts below point
    // far past the end, yet the read is expected to succeed: judging them is not its work.
    std::string bytes(64, '\0');
    bytes.replace(0, 6,
                  "\x7f"
                  "ELF\x02\x01");
    put(bytes, 16, 3, 2);                   // e_type
    put(bytes, 24, 0x1122334455667788, 8);  // e_entry
    put(bytes, 32, 0x0102030405060708, 8);  // e_phoff
    put(bytes, 40, 0x1112131415161718, 8);  // e_shoff
    put(bytes, 54, 56, 2);                  // e_phentsize
    put(bytes, 56, 0x0a0b, 2);              // e_phnum
    put(bytes, 58, 64, 2);                  // e_shentsize
    put(bytes, 60, 0x0c0d, 2);              // e_shnum
    return bytes;
}

std::string header32() {
    // Entry and the two offsets take 4 bytes here instead of 8, so what follows them moves up by
    // 12: e_phentsize is at 42, not 54.
    std::string bytes(52, '\0');
    bytes.replace(0, 6,
                  "\x7f"
                  "ELF\x01\x01");
    put(bytes, 16, 2, 2);           // e_type
    put(bytes, 24, 0x11223344, 4);  // e_entry
    put(bytes, 28, 0x01020304, 4);  // e_phoff
    put(bytes, 32, 0x11121314, 4);  // e_shoff
    put(bytes, 42, 32, 2);          // e_phentsize
    put(bytes, 44, 0x0a0b, 2);      // e_phnum
    put(bytes, 46, 40, 2);          // e_shentsize
    put(bytes, 48, 0x0c0d, 2);      // e_shnum
    return bytes;
}

TEST(ElfFile, ReadsEachFieldOfA64BitHeaderAtItsPlace) {
    ElfHeader h;
    ASSERT_EQ(read(header64(), h), ElfRead::elf);
    EXPECT_TRUE(h.wide);
    EXPECT_EQ(h.type, 3u);
    EXPECT_EQ(h.entry, 0x1122334455667788u);
    EXPECT_EQ(h.phoff, 0x0102030405060708u);
    EXPECT_EQ(h.shoff, 0x1112131415161718u);
    EXPECT_EQ(h.phentsize, 56u);
    EXPECT_EQ(h.phnum, 0x0a0bu);
    EXPECT_EQ(h.shentsize, 64u);
    EXPECT_EQ(h.shnum, 0x0c0du);
    // Both sizes follow from the class: a dynamic entry is two words, so 16 bytes here and 8 in a
    // 32-bit file.
    EXPECT_EQ(segment_header_size(h), 56u);
    EXPECT_EQ(dynamic_entry_size(h), 16u);
}

TEST(ElfFile, ReadsEachFieldOfA32BitHeaderAtItsPlace) {
    ElfHeader h;
    ASSERT_EQ(read(header32(), h), ElfRead::elf);
    EXPECT_FALSE(h.wide);
    EXPECT_EQ(h.type, 2u);
    EXPECT_EQ(h.entry, 0x11223344u);
    EXPECT_EQ(h.phoff, 0x01020304u);
    EXPECT_EQ(h.shoff, 0x11121314u);
    EXPECT_EQ(h.phentsize, 32u);
    EXPECT_EQ(h.phnum, 0x0a0bu);
    EXPECT_EQ(h.shentsize, 40u);
    EXPECT_EQ(h.shnum, 0x0c0du);
    EXPECT_EQ(segment_header_size(h), 32u);
    EXPECT_EQ(dynamic_entry_size(h), 8u);
}

TEST(ElfFile, RefusesWhatIsNotOursAndAHeaderCutShort) {
    ElfHeader h;
    std::string other = header64();
    other[1] = 'X';
    EXPECT_EQ(read(other, h), ElfRead::not_elf) << "magic";
    other = header64();
    // The class byte is 1 for 32-bit and 2 for 64-bit, so 3 names no layout.
    other[4] = 3;
    EXPECT_EQ(read(other, h), ElfRead::not_elf) << "class";
    other = header64();
    other[5] = 2;
    EXPECT_EQ(read(other, h), ElfRead::not_elf) << "big-endian data";
    // 15 bytes are one short of the 16-byte identification, so the file is not even known to be
    // ELF. 63 and 51 bytes hold the identification but lack the header's last byte, hence
    // cut_short.
    EXPECT_EQ(read(header64().substr(0, 15), h), ElfRead::not_elf) << "no whole identification";
    EXPECT_EQ(read(header64().substr(0, 63), h), ElfRead::cut_short);
    EXPECT_EQ(read(header32().substr(0, 51), h), ElfRead::cut_short);
    EXPECT_EQ(read(header32(), h), ElfRead::elf) << "a 32-bit header needs its 52 bytes alone";
}

TEST(ElfFile, ReadsProgramHeadersAndDynamicEntriesOfEachClass) {
    std::string entry(56, '\0');
    put(entry, 0, 3, 4);                    // p_type
    put(entry, 8, 0x0102030405060708, 8);   // p_offset
    put(entry, 32, 0x1112131415161718, 8);  // p_filesz
    ElfHeader h;
    ASSERT_EQ(read(header64(), h), ElfRead::elf);
    // put overwrites in place and never resizes the string, so this pointer stays good and shows
    // the later changes.
    const auto* bytes = reinterpret_cast<const uint8_t*>(entry.data());
    ElfSegment s = segment_at(h, bytes);
    EXPECT_EQ(s.type, 3u);
    EXPECT_EQ(s.offset, 0x0102030405060708u);
    EXPECT_EQ(s.file_size, 0x1112131415161718u);
    // The first 16 bytes of the same buffer now become a dynamic entry.
    put(entry, 0, 0x6ffffffb, 8);  // d_tag
    put(entry, 8, 0x08000000, 8);  // d_val
    ElfDynamic d = dynamic_at(h, bytes);
    EXPECT_EQ(d.tag, 0x6ffffffbu);
    EXPECT_EQ(d.value, 0x08000000u);

    // In this layout p_offset comes right after p_type, at 4 rather than 8.
    std::string entry32(32, '\0');
    put(entry32, 0, 2, 4);            // p_type
    put(entry32, 4, 0x01020304, 4);   // p_offset
    put(entry32, 16, 0x11121314, 4);  // p_filesz
    // The header is read again to switch `h` to the 32-bit class.
    ASSERT_EQ(read(header32(), h), ElfRead::elf);
    const auto* bytes32 = reinterpret_cast<const uint8_t*>(entry32.data());
    s = segment_at(h, bytes32);
    EXPECT_EQ(s.type, 2u);
    EXPECT_EQ(s.offset, 0x01020304u);
    EXPECT_EQ(s.file_size, 0x11121314u);
    // Nothing is rewritten this time: the first two words of the program header serve as tag and
    // value, hence 2 and 0x01020304.
    d = dynamic_at(h, bytes32);
    EXPECT_EQ(d.tag, 2u);
    EXPECT_EQ(d.value, 0x01020304u);
}

}  // namespace
}  // namespace coblib
