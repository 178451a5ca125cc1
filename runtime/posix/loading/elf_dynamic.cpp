/*
 * Looks up names in the symbol table of a module that is already mapped, by walking the structures
 * its link map points to. A SymbolTable is filled once from the dynamic section; lookups then work
 * from it alone, by hash for an exact name or by a scan of the whole table when case is ignored.
 * The filled table points into the module's own memory, so it and the names handed out hold only
 * while the module stays loaded. Symbol 0 is the reserved empty entry and is never a match.
 */
#include "runtime/posix/loading/elf_dynamic.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <string.h>

#include "runtime/names.h"

namespace coblib {

namespace {

struct Dynamic {
    const ElfW(Sym)* symbols = nullptr;
    const char* strings = nullptr;
    const uint32_t* gnu_hash = nullptr;
    const uint32_t* sysv_hash = nullptr;
};

// The loader relocates the dynamic section's addresses in place on most
// machines, but not on all.
template <typename T>
T at(ElfW(Addr) value, ElfW(Addr) base) {
    // A value below the load base cannot lie inside the module, so it is still an offset: with
    // base 0x7f0000000000, 0x3c8 becomes 0x7f00000003c8, while 0x7f00000003c8 is left as it is.
    return reinterpret_cast<T>(value < base ? value + base : value);
}

Dynamic read_dynamic(const link_map& map) {
    Dynamic d;
    for (const ElfW(Dyn)* entry = map.l_ld; entry->d_tag != DT_NULL; ++entry) {
        const ElfW(Addr) value = entry->d_un.d_ptr;
        switch (entry->d_tag) {
        case DT_SYMTAB: d.symbols = at<const ElfW(Sym)*>(value, map.l_addr); break;
        case DT_STRTAB: d.strings = at<const char*>(value, map.l_addr); break;
        case DT_GNU_HASH: d.gnu_hash = at<const uint32_t*>(value, map.l_addr); break;
        case DT_HASH: d.sysv_hash = at<const uint32_t*>(value, map.l_addr); break;
        default: break;
        }
    }
    return d;
}

// The table also lists symbols the module merely imports, which have no section. Types other than
// function and object are refused because base plus st_value is not their address: for a
// thread-local it is an offset in its block, for an indirect function it leads to the resolver.
bool defines(const Dynamic& d, uint32_t index, const char* name) {
    const ElfW(Sym)& symbol = d.symbols[index];
    const unsigned type = ELF64_ST_TYPE(symbol.st_info);
    return symbol.st_shndx != SHN_UNDEF && (type == STT_FUNC || type == STT_OBJECT) &&
           strcmp(d.strings + symbol.st_name, name) == 0;
}

// The GNU hash table: a bloom filter, buckets, then chains of hashes whose
// lowest bit ends a chain.
bool find_gnu(const Dynamic& d, const char* name, uint32_t& index) {
    const uint32_t* table = d.gnu_hash;
    const uint32_t bucket_count = table[0], first_symbol = table[1], bloom_size = table[2],
                   bloom_shift = table[3];
    const auto* bloom = reinterpret_cast<const ElfW(Addr)*>(table + 4);
    const uint32_t* buckets = reinterpret_cast<const uint32_t*>(bloom + bloom_size);
    const uint32_t* chains = buckets + bucket_count;
    uint32_t hash = 5381;
    for (const char* c = name; *c != '\0'; ++c) hash = hash * 33 + static_cast<unsigned char>(*c);
    constexpr uint32_t word_bits = sizeof(ElfW(Addr)) * 8;
    // Each name sets two bits in one filter word, so a clear bit proves it absent without touching
    // a chain. The name "a" hashes to 5381 * 33 + 97 = 177670: with 64-bit words its first bit is
    // bit 6 of word 2776 % bloom_size.
    const ElfW(Addr) word = bloom[(hash / word_bits) % bloom_size];
    const ElfW(Addr) mask = (ElfW(Addr){1} << (hash % word_bits)) |
                            (ElfW(Addr){1} << ((hash >> bloom_shift) % word_bits));
    if (bucket_count == 0 || (word & mask) != mask) return false;
    // An empty bucket holds 0, below first_symbol, so the loop does not start. Symbols before
    // first_symbol are not hashed, hence the shifted chain index.
    for (uint32_t i = buckets[hash % bucket_count]; i >= first_symbol; ++i) {
        const uint32_t chained = chains[i - first_symbol];
        // The lowest bit of a stored hash is the end mark, so it is set on both sides before
        // comparing; the name comparison settles collisions.
        if ((chained | 1) == (hash | 1) && defines(d, i, name)) {
            index = i;
            return true;
        }
        // Tested after the match, since the entry that ends a chain is itself a candidate.
        if ((chained & 1) != 0) break;
    }
    return false;
}

// The older table is two counts, the buckets, then one chain link per symbol, indexed by the
// symbol itself; link 0 ends a chain.
bool find_sysv(const Dynamic& d, const char* name, uint32_t& index) {
    const uint32_t bucket_count = d.sysv_hash[0];
    const uint32_t* buckets = d.sysv_hash + 2;
    const uint32_t* chains = buckets + bucket_count;
    uint32_t hash = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        hash = (hash << 4) + static_cast<unsigned char>(*c);
        // The top four bits are folded into bits 4 to 7 and cleared, which keeps the hash below
        // 2^28 as the table's format requires.
        const uint32_t high = hash & 0xf0000000;
        hash ^= high >> 24;
        hash &= ~high;
    }
    if (bucket_count == 0) return false;
    for (uint32_t i = buckets[hash % bucket_count]; i != STN_UNDEF; i = chains[i]) {
        if (defines(d, i, name)) {
            index = i;
            return true;
        }
    }
    return false;
}

// How many entries the symbol table has: the SysV table says so; for the
// GNU table, the end of the chain of its highest bucket.
uint32_t symbol_count(const Dynamic& d) {
    if (d.sysv_hash != nullptr) return d.sysv_hash[1];
    if (d.gnu_hash == nullptr) return 0;
    const uint32_t* table = d.gnu_hash;
    const uint32_t bucket_count = table[0], first_symbol = table[1], bloom_size = table[2];
    const auto* bloom = reinterpret_cast<const ElfW(Addr)*>(table + 4);
    const auto* buckets = reinterpret_cast<const uint32_t*>(bloom + bloom_size);
    const uint32_t* chains = buckets + bucket_count;
    // Hashed symbols are sorted by bucket, so the chain starting highest is the last in the table.
    // With first_symbol 5, a highest bucket of 9 and the end mark on symbol 10, the count is 11.
    uint32_t last = 0;
    for (uint32_t i = 0; i < bucket_count; ++i) {
        if (buckets[i] > last) last = buckets[i];
    }
    // No bucket is filled: only the unhashed symbols before first_symbol are there.
    if (last < first_symbol) return first_symbol;
    while ((chains[last - first_symbol] & 1) == 0) ++last;
    return last + 1;
}

bool same_ignoring_case(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (names::upper(*a) != names::upper(*b)) return false;
    }
    // Equal only when both names ended together: "ab" against "abc" compares NUL with 'c'.
    return *a == *b;
}

}  // namespace

// The hash tables depend on case, so every symbol is tried. The result may exceed 2 although two
// places at most are filled; places past the result are left untouched.
size_t defined_ignoring_case(const SymbolTable& table, const char* name, const char* (&names)[2],
                             void* (&addresses)[2]) {
    Dynamic d;
    d.symbols = static_cast<const ElfW(Sym)*>(table.symbols);
    d.strings = table.strings;
    d.gnu_hash = table.gnu_hash;
    d.sysv_hash = table.sysv_hash;
    if (d.symbols == nullptr) return 0;
    size_t found = 0;
    const uint32_t count = symbol_count(d);
    for (uint32_t i = 1; i < count; ++i) {
        const ElfW(Sym)& symbol = d.symbols[i];
        if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(symbol.st_info) != STT_FUNC) continue;
        const char* candidate = d.strings + symbol.st_name;
        if (!same_ignoring_case(candidate, name)) continue;
        if (found < 2) {
            names[found] = candidate;
            addresses[found] = reinterpret_cast<void*>(table.base + symbol.st_value);
        }
        ++found;
    }
    return found;
}

// `table` is written only on success. A module with neither hash table is accepted, but lookups in
// it find nothing.
bool read_symbol_table(void* handle, SymbolTable& table) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return false;
    const Dynamic d = read_dynamic(*map);
    if (d.symbols == nullptr || d.strings == nullptr) return false;
    table = SymbolTable{map->l_addr, d.symbols, d.strings, d.gnu_hash, d.sysv_hash};
    return true;
}

void* defined_symbol(const SymbolTable& table, const char* name) {
    Dynamic d;
    d.symbols = static_cast<const ElfW(Sym)*>(table.symbols);
    d.strings = table.strings;
    d.gnu_hash = table.gnu_hash;
    d.sysv_hash = table.sysv_hash;
    if (d.symbols == nullptr) return nullptr;
    uint32_t index;
    // The GNU table is preferred when both exist; `index` is set only when a lookup succeeds.
    const bool found = d.gnu_hash != nullptr    ? find_gnu(d, name, index)
                       : d.sysv_hash != nullptr ? find_sysv(d, name, index)
                                                : false;
    return found ? reinterpret_cast<void*>(table.base + d.symbols[index].st_value) : nullptr;
}

}  // namespace coblib
