// The ELF file reader over any bytes, and what is told from it (whether a
// file is whole, what kind of program it is): read both from memory and
// through an open file, they agree and never trap.

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#include "runtime/posix/loading/elf_extent.h"
#include "runtime/posix/loading/elf_file.h"
#include "runtime/posix/loading/program_format.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

bool same(const coblib::ElfHeader& a, const coblib::ElfHeader& b) {
    return a.wide == b.wide && a.type == b.type && a.entry == b.entry && a.phoff == b.phoff &&
           a.phentsize == b.phentsize && a.phnum == b.phnum && a.shoff == b.shoff &&
           a.shentsize == b.shentsize && a.shnum == b.shnum;
}

// The same bytes as a file: the reads through a descriptor take other paths.
int as_file(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("elf_fuzz", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0) return -1;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return -1;
        done += static_cast<size_t>(n);
    }
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    coblib::ElfHeader header;
    const coblib::ElfRead read = coblib::read_elf_header(coblib::HeaderSource(data, size), header);
    const coblib::ElfExtent extent = coblib::elf_extent(coblib::HeaderSource(data, size));
    const coblib::ProgramKind kind = coblib::classify_program(coblib::HeaderSource(data, size));
    const int fd = as_file(data, size);
    if (fd < 0) return 0;
    coblib::ElfHeader from_file;
    check(coblib::read_elf_header(coblib::HeaderSource(fd, 0, size), from_file) == read &&
              (read != coblib::ElfRead::elf || same(header, from_file)),
          "the file's headers read as the memory's do");
    check(coblib::elf_extent(fd, size) == extent, "the file reads as the memory does");
    check(coblib::classify_program(coblib::HeaderSource(fd, 0, size)) == kind,
          "the file is classified as the memory is");
    return 0;
}
