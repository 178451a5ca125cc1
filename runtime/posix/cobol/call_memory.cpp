#include "runtime/posix/cobol/call_memory.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "runtime/names.h"
#include "runtime/posix/run_state.h"

namespace coblib::call_memory {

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

namespace {

// Chained in slots, as many as names at least: a lookup is a step or two.
State& memory() { return run_state().call_memory; }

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
    const size_t count = memory().slot_count == 0 ? 64 : 2 * memory().slot_count;
    auto** grown = static_cast<Kept**>(calloc(count, sizeof(Kept*)));
    if (grown == nullptr) return false;
    for (size_t i = 0; i < memory().slot_count; ++i) {
        for (Kept* kept = memory().slots[i]; kept != nullptr;) {
            Kept* next = kept->next;
            Kept*& slot = grown[kept->hash & (count - 1)];
            kept->next = slot;
            slot = kept;
            kept = next;
        }
    }
    free(memory().slots);
    memory().slots = grown;
    memory().slot_count = count;
    return true;
}

Kept* find(const char* name, size_t size, int fold_case, uint32_t hash) {
    if (memory().slot_count == 0) return nullptr;
    for (Kept* kept = memory().slots[hash & (memory().slot_count - 1)]; kept != nullptr;
         kept = kept->next) {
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
        if (kept->answer == Answer::libcob) --memory().libcob_count;
        if (answer == Answer::libcob) ++memory().libcob_count;
        kept->entry = entry;
        kept->answer = answer;
        return entry;
    }
    if (memory().kept_count + 1 > memory().slot_count && !grow()) return entry;
    auto* kept = static_cast<Kept*>(malloc(sizeof(Kept) + size));
    if (kept == nullptr) return entry;
    memcpy(kept + 1, name, size);
    kept->entry = entry;
    kept->hash = hash;
    kept->size = size;
    kept->fold_case = fold_case;
    kept->answer = answer;
    Kept*& slot = memory().slots[hash & (memory().slot_count - 1)];
    kept->next = slot;
    slot = kept;
    ++memory().kept_count;
    if (answer == Answer::libcob) ++memory().libcob_count;
    return entry;
}

void cancelled(const char* name, size_t size) {
    if (memory().libcob_count == 0) return;
    const size_t base = names::base_start(name, size);
    const uint32_t hash = hash_of(name, size, base);
    for (Kept* kept = memory().slots[hash & (memory().slot_count - 1)]; kept != nullptr;
         kept = kept->next) {
        const size_t kept_base = names::base_start(kept->name(), kept->size);
        if (kept->answer == Answer::libcob && kept->hash == hash &&
            names::exact(kept->name() + kept_base, kept->size - kept_base, name + base,
                         size - base)) {
            kept->entry = nullptr;
        }
    }
}

}  // namespace coblib::call_memory
