#include "runtime/posix/loading/program_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace coblib {
namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low byte first: 0x1040 at offset 24 becomes 0x40 at 24 and 0x10 at 25. The vector is
// not grown or bounds checked, so it must already reach past at + 1.
void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    put16(b, at, static_cast<uint16_t>(v));
    put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// A 64-bit little-endian ELF header of `type` whose program headers (56
// bytes each) follow it at offset 64, one per entry of `segments`.
Bytes elf64(uint16_t type, std::vector<uint32_t> segments) {
    Bytes b(64 + 56 * segments.size(), 0);
    const uint8_t ident[] = {0x7f, 'E', 'L', 'F', 2 /* 64-bit */, 1 /* LSB */, 1 /* version */};
    std::copy(std::begin(ident), std::end(ident), b.begin());
    put16(b, 16, type);                                                               // e_type
    put32(b, 32, 64);                                                                 // e_phoff
    put16(b, 54, 56);                                                                 // e_phentsize
    put16(b, 56, static_cast<uint16_t>(segments.size()));                             // e_phnum
    for (size_t i = 0; i < segments.size(); ++i) put32(b, 64 + 56 * i, segments[i]);  // p_type
    return b;
}

// A 32-bit header: program headers of 32 bytes at offset 52.
Bytes elf32(uint16_t type, std::vector<uint32_t> segments) {
    // The 12 spare bytes keep the image at 64 bytes or more, even with no segments; one segment
    // gives 52 + 32 + 12 = 96.
    Bytes b(52 + 32 * segments.size() + 12, 0);
    const uint8_t ident[] = {0x7f, 'E', 'L', 'F', 1 /* 32-bit */, 1 /* LSB */, 1};
    std::copy(std::begin(ident), std::end(ident), b.begin());
    put16(b, 16, type);
    put32(b, 28, 52);  // e_phoff
    put16(b, 42, 32);  // e_phentsize
    put16(b, 44, static_cast<uint16_t>(segments.size()));
    for (size_t i = 0; i < segments.size(); ++i) put32(b, 52 + 32 * i, segments[i]);
    return b;
}

constexpr uint16_t et_rel = 1, et_exec = 2, et_dyn = 3;
constexpr uint32_t pt_load = 1, pt_dynamic = 2, pt_interp = 3;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Takes the image by value and returns the changed copy, so calls can be nested to alter several
// bytes.
Bytes with(Bytes b, size_t at, uint8_t value) {
    b[at] = value;
    return b;
}

Bytes cut(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

void put64(Bytes& b, size_t at, uint64_t v) {
    put32(b, at, static_cast<uint32_t>(v));
    put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

constexpr uint64_t dt_flags_1 = 0x6ffffffb, df_1_pie = 0x08000000;

// A shared object without an interpreter whose dynamic section (the second
// program header, PT_DYNAMIC) holds `entries` (tag, value), then DT_NULL.
Bytes with_dynamic(std::vector<std::pair<uint64_t, uint64_t>> entries) {
    Bytes b = elf64(et_dyn, {pt_load, pt_dynamic});
    const size_t at = b.size();
    entries.push_back({0, 0});
    b.resize(at + 16 * entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        put64(b, at + 16 * i, entries[i].first);
        put64(b, at + 16 * i + 8, entries[i].second);
    }
    put64(b, 24, 0x1040);                         // e_entry
    put64(b, 64 + 56 + 8, at);                    // p_offset of PT_DYNAMIC
    put64(b, 64 + 56 + 32, 16 * entries.size());  // p_filesz
    return b;
}

struct Case {
    // Also becomes the test's name, so it must be unique and made of characters that are valid in
    // an identifier.
    const char* name;
    Bytes bytes;
    ProgramKind kind;
};

class ProgramFormat : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramFormat, TellsModulesFromExecutables) {
    const Case& c = GetParam();
    EXPECT_EQ(classify_program(HeaderSource(c.bytes.data(), c.bytes.size())), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramFormat,
    ::testing::Values(
        Case{"SharedObject", elf64(et_dyn, {pt_load, pt_dynamic}), ProgramKind::module},
        Case{"SharedObject32", elf32(et_dyn, {pt_load}), ProgramKind::module},
        Case{"PieWithInterpreter", elf64(et_dyn, {pt_interp, pt_load}), ProgramKind::executable},
        Case{"PieWithInterpreter32", elf32(et_dyn, {pt_load, pt_interp}), ProgramKind::executable},
        Case{"StaticExecutable", elf64(et_exec, {pt_load}), ProgramKind::executable},
        Case{"StaticPie", with_dynamic({{dt_flags_1, df_1_pie}}), ProgramKind::executable},
        Case{"SharedObjectWithOtherFlags", with_dynamic({{dt_flags_1, 1}, {1, 5}}),
             ProgramKind::module},
        Case{"MarkedPieWithoutAnEntryPoint",
             with(with(with_dynamic({{dt_flags_1, df_1_pie}}), 24, 0), 25, 0), ProgramKind::module},
        Case{"DynamicSectionPastTheEnd", cut(with_dynamic({{1, 5}, {dt_flags_1, df_1_pie}}), 200),
             ProgramKind::module},
        Case{"Script", text("#!/bin/sh\necho hi\n"), ProgramKind::executable},
        Case{"ScriptMarkAlone", text("#!"), ProgramKind::executable},
        Case{"ObjectFile", elf64(et_rel, {}), ProgramKind::unknown},
        Case{"BigEndian", with(elf64(et_dyn, {pt_load}), 5, 2), ProgramKind::unknown},
        Case{"BadMagic", with(elf64(et_dyn, {pt_load}), 1, 'e'), ProgramKind::unknown},
        Case{"ShorterThanAHeader", cut(elf64(et_dyn, {}), 63), ProgramKind::unknown},
        Case{"ProgramHeadersPastTheEnd", cut(elf64(et_dyn, {pt_load, pt_load}), 64 + 56 + 10),
             ProgramKind::unknown},
        Case{"ProgramHeaderTooSmall", with(elf64(et_dyn, {pt_load}), 54, 3), ProgramKind::unknown},
        Case{"ExecutableWithProgramHeadersOfSizeZero",
             with(with(with(elf64(et_exec, {pt_load}), 54, 0), 56, 0), 57, 0),
             ProgramKind::unknown},
        Case{"ExecutableProgramHeadersPastTheEnd",
             cut(elf64(et_exec, {pt_load, pt_load}), 64 + 56 + 10), ProgramKind::unknown},
        Case{"SharedObjectWithoutProgramHeaders", elf64(et_dyn, {}), ProgramKind::unknown},
        Case{"NoClass", with(elf64(et_dyn, {pt_load}), 4, 0), ProgramKind::unknown},
        Case{"Text", text("IDENTIFICATION DIVISION.\n"), ProgramKind::unknown},
        Case{"Empty", Bytes{}, ProgramKind::unknown}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace coblib
