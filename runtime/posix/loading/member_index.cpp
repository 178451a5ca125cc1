/*
 * Builds a sorted table of a library's members and answers name lookups from it by binary search.
 * One walk gathers the names into a single buffer, and sorting comes last; lookups depend on that
 * order, so both sides share the same case-blind comparison. An entry handed out by a lookup
 * points into the table and is good only until the next build or release.
 */
#include "runtime/posix/loading/member_index.h"

#include <stdlib.h>
#include <string.h>

#include "runtime/names.h"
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

}  // namespace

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

// Leaves an empty index, on which find returns null and a further release does no harm.
void MemberIndex::release() {
    free(entries_);
    free(names_);
    entries_ = nullptr;
    names_ = nullptr;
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
