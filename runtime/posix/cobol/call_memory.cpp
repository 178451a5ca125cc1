#include "runtime/posix/cobol/call_memory.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "runtime/names.h"

namespace coblib::call_memory {

namespace {

// One kept name; its bytes follow it.
struct Kept {
    Kept* next;
    // Null once a CANCEL made libcob's answer one to ask libcob for again.
    void* entry;
    uint32_t hash;
    size_t size;
    int fold_case;
    Answer answer;

    const char* name() const { return reinterpret_cast<const char*>(this + 1); }
};

// Slots of chained names, as many as names at least: a lookup is a step or two.
Kept** slots = nullptr;
size_t slot_count = 0;
size_t kept_count = 0;
// How many of them libcob answered: a CANCEL has nothing to look for when none.
size_t libcob_count = 0;

// libcob matches a CALL's name byte for byte, and cancels by the name
// without its directory part: names are hashed by that part alone.
uint32_t hash_of(const char* name, size_t size, size_t base) {
    uint32_t hash = 2166136261u;
    for (size_t i = base; i < size; ++i) {
        hash ^= static_cast<unsigned char>(name[i]);
        hash *= 16777619u;
    }
    return hash;
}

bool grow() {
    const size_t count = slot_count == 0 ? 64 : 2 * slot_count;
    auto** grown = static_cast<Kept**>(calloc(count, sizeof(Kept*)));
    if (grown == nullptr) return false;
    for (size_t i = 0; i < slot_count; ++i) {
        for (Kept* kept = slots[i]; kept != nullptr;) {
            Kept* next = kept->next;
            Kept*& slot = grown[kept->hash & (count - 1)];
            kept->next = slot;
            slot = kept;
            kept = next;
        }
    }
    free(slots);
    slots = grown;
    slot_count = count;
    return true;
}

Kept* find(const char* name, size_t size, int fold_case, uint32_t hash) {
    if (slot_count == 0) return nullptr;
    for (Kept* kept = slots[hash & (slot_count - 1)]; kept != nullptr; kept = kept->next) {
        if (kept->hash == hash && kept->size == size && kept->fold_case == fold_case &&
            memcmp(kept->name(), name, size) == 0) {
            return kept;
        }
    }
    return nullptr;
}

}  // namespace

void* recall(const char* name, size_t size, int fold_case, bool& libcob_first) {
    const Kept* kept =
        find(name, size, fold_case, hash_of(name, size, names::base_start(name, size)));
    libcob_first = kept != nullptr && kept->answer == Answer::libcob;
    return kept == nullptr ? nullptr : kept->entry;
}

void* keep(const char* name, size_t size, int fold_case, void* entry, Answer answer) {
    if (entry == nullptr || names::has_extension(name, size, "LBR", 3)) return entry;
    const uint32_t hash = hash_of(name, size, names::base_start(name, size));
    if (Kept* kept = find(name, size, fold_case, hash)) {
        if (kept->answer == Answer::libcob) --libcob_count;
        if (answer == Answer::libcob) ++libcob_count;
        kept->entry = entry;
        kept->answer = answer;
        return entry;
    }
    if (kept_count + 1 > slot_count && !grow()) return entry;
    auto* kept = static_cast<Kept*>(malloc(sizeof(Kept) + size));
    if (kept == nullptr) return entry;
    memcpy(kept + 1, name, size);
    kept->entry = entry;
    kept->hash = hash;
    kept->size = size;
    kept->fold_case = fold_case;
    kept->answer = answer;
    Kept*& slot = slots[hash & (slot_count - 1)];
    kept->next = slot;
    slot = kept;
    ++kept_count;
    if (answer == Answer::libcob) ++libcob_count;
    return entry;
}

void cancelled(const char* name, size_t size) {
    if (libcob_count == 0) return;
    const size_t base = names::base_start(name, size);
    const uint32_t hash = hash_of(name, size, base);
    for (Kept* kept = slots[hash & (slot_count - 1)]; kept != nullptr; kept = kept->next) {
        const size_t kept_base = names::base_start(kept->name(), kept->size);
        if (kept->answer == Answer::libcob && kept->hash == hash &&
            names::exact(kept->name() + kept_base, kept->size - kept_base, name + base,
                         size - base)) {
            kept->entry = nullptr;
        }
    }
}

}  // namespace coblib::call_memory
