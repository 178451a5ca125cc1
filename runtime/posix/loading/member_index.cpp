#include "runtime/posix/loading/member_index.h"

#include <stdlib.h>
#include <string.h>

#include "runtime/names.h"
#include "runtime/posix/loading/byte_source.h"
#include "runtime/posix/room.h"

namespace coblib {

namespace {

// Bytes compare unsigned after folding; when one name is a prefix of the other, the shorter sorts
// first: "pay" comes before "PAYROLL".
int compare_folded(const char* a, size_t a_size, const char* b, size_t b_size) {
    const size_t size = a_size < b_size ? a_size : b_size;
    for (size_t i = 0; i < size; ++i) {
        const auto x = static_cast<unsigned char>(names::upper(a[i]));
        const auto y = static_cast<unsigned char>(names::upper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a_size == b_size ? 0 : (a_size < b_size ? -1 : 1);
}

int compare_bytes(const char* a, size_t a_size, const char* b, size_t b_size) {
    const int order = memcmp(a, b, a_size < b_size ? a_size : b_size);
    if (order != 0) return order;
    return a_size == b_size ? 0 : (a_size < b_size ? -1 : 1);
}

// A saved index: its mark, the library's size, the count of entries and
// the bytes of their names; then per entry its name's size, header, data
// offset and data size; then the names. Numbers are 4 bytes, lowest first.
constexpr uint8_t saved_mark[8] = {'L', 'B', 'R', 'I', 'N', 'D', 'X', '1'};
constexpr size_t saved_head = sizeof saved_mark + 3 * 4;
constexpr size_t saved_entry = 4 * 4;
constexpr uint32_t header_size = 60;

void put32(uint8_t*& out, uint64_t value) {
    for (int i = 0; i < 4; ++i) *out++ = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

size_t MemberIndex::saved_size() const {
    size_t size = saved_head + count_ * saved_entry;
    for (size_t i = 0; i < count_; ++i) size += entries_[i].size;
    return size;
}

void MemberIndex::save(uint64_t library_size, uint8_t* out) const {
    memcpy(out, saved_mark, sizeof saved_mark);
    out += sizeof saved_mark;
    size_t name_bytes = 0;
    for (size_t i = 0; i < count_; ++i) name_bytes += entries_[i].size;
    put32(out, library_size);
    put32(out, count_);
    put32(out, name_bytes);
    for (size_t i = 0; i < count_; ++i) {
        put32(out, entries_[i].size);
        put32(out, entries_[i].header);
        put32(out, entries_[i].data_offset);
        put32(out, entries_[i].data_size);
    }
    for (size_t i = 0; i < count_; ++i) {
        memcpy(out, entries_[i].name, entries_[i].size);
        out += entries_[i].size;
    }
}

bool MemberIndex::load(uint8_t* bytes, size_t size, uint64_t library_size) {
    release();
    saved_ = bytes;
    if (size < saved_head || memcmp(bytes, saved_mark, sizeof saved_mark) != 0 ||
        little(bytes + 8, 4) != library_size || library_size > UINT32_MAX) {
        release();
        return false;
    }
    const uint64_t count = little(bytes + 12, 4);
    const uint64_t name_bytes = little(bytes + 16, 4);
    if (count > (size - saved_head) / saved_entry ||
        name_bytes != size - saved_head - count * saved_entry) {
        release();
        return false;
    }
    entries_ = static_cast<Entry*>(malloc((count == 0 ? 1 : count) * sizeof(Entry)));
    if (entries_ == nullptr) {
        release();
        return false;
    }
    const uint8_t* field = bytes + saved_head;
    const char* name = reinterpret_cast<const char*>(field + count * saved_entry);
    uint64_t names_left = name_bytes;
    for (size_t i = 0; i < count; ++i, field += saved_entry) {
        const Entry entry{name, static_cast<uint32_t>(little(field, 4)),
                          static_cast<uint32_t>(little(field + 4, 4)),
                          static_cast<uint32_t>(little(field + 8, 4)),
                          static_cast<uint32_t>(little(field + 12, 4))};
        // Each member lies within the library, after its header, under a name
        // a header can hold, and in the order `find` searches.
        const bool sound = entry.size > 0 && entry.size <= runtime::archive_name_max &&
                           entry.size <= names_left &&
                           uint64_t{entry.header} + header_size <= entry.data_offset &&
                           uint64_t{entry.data_offset} + entry.data_size <= library_size &&
                           (i == 0 || compare(&entries_[i - 1], &entry) < 0);
        if (!sound) {
            release();
            return false;
        }
        entries_[i] = entry;
        name += entry.size;
        names_left -= entry.size;
        count_ = i + 1;
    }
    if (names_left != 0) {
        release();
        return false;
    }
    return true;
}

// Folded order comes first so that spellings differing only in case lie side by side, as find
// needs; byte order then ranks them.
int MemberIndex::compare(const void* a, const void* b) {
    const auto& x = *static_cast<const Entry*>(a);
    const auto& y = *static_cast<const Entry*>(b);
    const int folded = compare_folded(x.name, x.size, y.name, y.size);
    if (folded != 0) return folded;
    const int bytes = compare_bytes(x.name, x.size, y.name, y.size);
    if (bytes != 0) return bytes;
    // Of two members of one name, the first in the library is the one found.
    return x.header < y.header ? -1 : (x.header > y.header ? 1 : 0);
}

// One walk of the headers: a second would read the table's pages again.
bool MemberIndex::build(const runtime::ArchiveSource& archive, runtime::ArchiveError& error) {
    release();
    runtime::ArchiveReader reader(archive);
    if (!reader.open(error)) return false;
    size_t entry_room = 0;
    size_t name_room = 0;
    size_t name_bytes = 0;
    runtime::ArchiveMember member;
    for (uint32_t at = reader.first(); reader.next(at, member, error); at = member.next) {
        if (!reserve(entries_, entry_room, count_ + 1) ||
            !reserve(names_, name_room, name_bytes + member.name_size + 1)) {
            release();
            return false;
        }
        memcpy(names_ + name_bytes, member.name, member.name_size);
        // The name stays null until the walk ends; only its size is kept, from which its place is
        // worked out later.
        entries_[count_++] = Entry{nullptr, static_cast<uint32_t>(member.name_size), at,
                                   member.data_offset, member.data_size};
        name_bytes += member.name_size;
    }
    if (error.failed) {
        release();
        return false;
    }
    // The names buffer may have moved while it grew: each entry points into it only now.
    if (!reserve(entries_, entry_room, 1) || !reserve(names_, name_room, 1)) {
        release();
        return false;
    }
    // Names lie end to end in walk order, so this must run before the sort: sizes 3 and 5 give
    // offsets 0 and 3.
    const char* name = names_;
    for (size_t i = 0; i < count_; ++i) {
        entries_[i].name = name;
        name += entries_[i].size;
    }
    qsort(entries_, count_, sizeof(Entry), compare);
    return true;
}

void MemberIndex::release() {
    free(entries_);
    free(names_);
    free(saved_);
    entries_ = nullptr;
    names_ = nullptr;
    saved_ = nullptr;
    count_ = 0;
}

const MemberIndex::Entry* MemberIndex::find(const char* name, size_t size) const {
    size_t low = 0;
    size_t high = count_;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        // Finds the first entry not below the name, so low ends at the start of its run of case
        // variants.
        if (compare_folded(entries_[middle].name, entries_[middle].size, name, size) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == count_ || compare_folded(entries_[low].name, entries_[low].size, name, size) != 0) {
        return nullptr;
    }
    // With PAY, Pay and pay stored, "pay" scans to the third, while "pAy" matches none exactly and
    // gets PAY.
    for (size_t i = low; i < count_; ++i) {
        const Entry& entry = entries_[i];
        if (compare_folded(entry.name, entry.size, name, size) != 0) break;
        if (compare_bytes(entry.name, entry.size, name, size) == 0) return &entry;
    }
    return &entries_[low];
}

}  // namespace coblib
