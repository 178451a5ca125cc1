// The library archive reader over any bytes: every member it gives lies
// inside the archive, every rejection says why, and walking the members ends.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/archive.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Run on each member from the walk and from find; size is the length of the archive the reader was
// given, so offsets are judged against it.
void check_member(const runtime::ArchiveMember& m, uint32_t size) {
    check(m.name_size > 0 && m.name_size <= runtime::archive_name_max, "name size");
    check(std::strlen(m.name) == m.name_size, "name ends where its size says");
    // The first comparison guards the second: with data_offset at most size, the unsigned
    // subtraction cannot wrap. Adding offset and size instead could overflow and let a huge member
    // pass.
    check(m.data_offset <= size && m.data_size <= size - m.data_offset, "data inside archive");
    check(m.next > m.data_offset || m.data_size == 0, "walk moves on");
}

void check_error(const runtime::ArchiveError& e) {
    if (!e.failed) return;
    check(e.message[0] != '\0', "a rejection says why");
    check(std::memchr(e.message, '\0', sizeof e.message) != nullptr, "message terminated");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The empty case must go first because data[0] is read next. The upper bound, 1 MiB, also
    // keeps the later cast to uint32_t lossless.
    if (size == 0 || size > 1 << 20) return 0;
    // The first byte says how much of the end is a member name to look for.
    const size_t name_size = data[0] % 16 < size - 1 ? data[0] % 16 : 0;
    // With 20 input bytes and a first byte of 5, the archive is the 14 bytes after the first and
    // the name is the last 5.
    const std::vector<uint8_t> bytes(data + 1, data + size - name_size);
    const std::vector<char> name(data + size - name_size, data + size);
    const runtime::ArchiveBytes archive{bytes.data(), static_cast<uint32_t>(bytes.size())};
    runtime::ArchiveReader reader(runtime::memory_source(archive));

    runtime::ArchiveError error;
    if (!reader.open(error)) {
        check(error.failed, "a failed open is an error");
        check_error(error);
        return 0;
    }
    runtime::ArchiveError walk_error;
    runtime::ArchiveMember member;
    uint32_t position = reader.first();
    for (size_t steps = 0; reader.next(position, member, walk_error); ++steps) {
        // Each member takes at least a 60-byte header, so 200 bytes allow a step index of at most
        // 200 / 60 + 1 = 4.
        check(steps <= bytes.size() / 60 + 1, "walk ends");
        check_member(member, archive.size);
        check(member.next > position, "walk moves forward");
        position = member.next;
    }
    // The loop ends the same way at the archive's end and on a bad member; only walk_error tells
    // them apart.
    check_error(walk_error);

    runtime::ArchiveError check_result;
    const bool sound = reader.check(check_result);
    check(sound == !check_result.failed, "check agrees with its error");
    check_error(check_result);
    // Only this direction is required: check may reject an archive that the walk got through.
    if (sound) check(!walk_error.failed, "a sound archive walks without error");

    runtime::ArchiveError find_error;
    if (reader.find(name.data(), name.size(), member, find_error))
        check_member(member, archive.size);
    check_error(find_error);
    return 0;
}
