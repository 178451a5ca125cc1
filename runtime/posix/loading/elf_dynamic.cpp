#include "runtime/posix/loading/elf_dynamic.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "runtime/names.h"

namespace coblib {

namespace {

#if defined(__x86_64__)
constexpr uint32_t jump_slot = R_X86_64_JUMP_SLOT;
constexpr uint32_t global_data = R_X86_64_GLOB_DAT;
constexpr bool known_machine = true;
#elif defined(__aarch64__)
constexpr uint32_t jump_slot = R_AARCH64_JUMP_SLOT;
constexpr uint32_t global_data = R_AARCH64_GLOB_DAT;
constexpr bool known_machine = true;
#else
constexpr uint32_t jump_slot = 0;
constexpr uint32_t global_data = 0;
constexpr bool known_machine = false;
#endif

struct Dynamic {
    const ElfW(Sym)* symbols = nullptr;
    const char* strings = nullptr;
    const uint32_t* gnu_hash = nullptr;
    const uint32_t* sysv_hash = nullptr;
    const ElfW(Rela)* plt = nullptr;
    size_t plt_size = 0;
    const ElfW(Rela)* data = nullptr;
    size_t data_size = 0;
    bool plt_is_rela = true;
};

// The loader relocates the dynamic section's addresses in place on most
// machines, but not on all.
template <typename T>
T at(ElfW(Addr) value, ElfW(Addr) base) {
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
        case DT_JMPREL: d.plt = at<const ElfW(Rela)*>(value, map.l_addr); break;
        case DT_PLTRELSZ: d.plt_size = entry->d_un.d_val; break;
        case DT_PLTREL: d.plt_is_rela = entry->d_un.d_val == DT_RELA; break;
        case DT_RELA: d.data = at<const ElfW(Rela)*>(value, map.l_addr); break;
        case DT_RELASZ: d.data_size = entry->d_un.d_val; break;
        default: break;
        }
    }
    return d;
}

struct ReadOnlyAfterRelocation {
    ElfW(Addr) base;
    ElfW(Addr) start = 0;
    ElfW(Addr) end = 0;
};

int find_relro(dl_phdr_info* info, size_t, void* context) {
    auto& relro = *static_cast<ReadOnlyAfterRelocation*>(context);
    if (info->dlpi_addr != relro.base) return 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_GNU_RELRO) continue;
        relro.start = info->dlpi_addr + segment.p_vaddr;
        relro.end = relro.start + segment.p_memsz;
    }
    return 1;
}

// A shared object's first segment maps its own ELF header at its base, with
// the program headers after it: read there, they spare a walk over every
// object loaded (which grows with each module).
bool relro_from_header(ReadOnlyAfterRelocation& relro) {
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(relro.base);
    if (relro.base == 0 || memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_phentsize != sizeof(ElfW(Phdr)) || header->e_phoff < sizeof *header ||
        header->e_phoff + header->e_phnum * sizeof(ElfW(Phdr)) > 4096) {
        return false;
    }
    const auto* segments = reinterpret_cast<const ElfW(Phdr)*>(relro.base + header->e_phoff);
    for (ElfW(Half) i = 0; i < header->e_phnum; ++i) {
        if (segments[i].p_type != PT_GNU_RELRO) continue;
        relro.start = relro.base + segments[i].p_vaddr;
        relro.end = relro.start + segments[i].p_memsz;
    }
    return true;
}

// The loader makes read-only only the whole pages below the end of RELRO
// (its end rounded down): the page holding its last bytes also holds
// .got.plt or .data and stays writable, and so it must stay here. A slot in
// a protected page is opened for the one write and that page put back as the
// loader left it, read-only.
void write_slot(void** slot, void* address, const ReadOnlyAfterRelocation& relro) {
    const auto page = static_cast<ElfW(Addr)>(sysconf(_SC_PAGESIZE));
    const auto place = reinterpret_cast<ElfW(Addr)>(slot);
    const ElfW(Addr) protected_start = relro.start & ~(page - 1);
    const ElfW(Addr) protected_end = relro.end & ~(page - 1);
    if (place < protected_start || place >= protected_end) {
        *slot = address;
        return;
    }
    void* start = reinterpret_cast<void*>(place & ~(page - 1));
    if (mprotect(start, page, PROT_READ | PROT_WRITE) != 0) return;
    *slot = address;
    mprotect(start, page, PROT_READ);
}

void rebind(const ElfW(Rela)* table, size_t size, const Dynamic& d, ElfW(Addr) base,
            const ImportBinding* bindings, size_t count, const ReadOnlyAfterRelocation& relro) {
    if (table == nullptr) return;
    for (size_t i = 0; i < size / sizeof *table; ++i) {
        const ElfW(Rela)& r = table[i];
        const uint32_t type = ELF64_R_TYPE(r.r_info);
        if (type != jump_slot && type != global_data) continue;
        const char* name = d.strings + d.symbols[ELF64_R_SYM(r.r_info)].st_name;
        for (size_t b = 0; b < count; ++b) {
            if (strcmp(name, bindings[b].name) != 0) continue;
            write_slot(reinterpret_cast<void**>(base + r.r_offset), bindings[b].address, relro);
            break;
        }
    }
}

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
    const ElfW(Addr) word = bloom[(hash / word_bits) % bloom_size];
    const ElfW(Addr) mask = (ElfW(Addr){1} << (hash % word_bits)) |
                            (ElfW(Addr){1} << ((hash >> bloom_shift) % word_bits));
    if (bucket_count == 0 || (word & mask) != mask) return false;
    for (uint32_t i = buckets[hash % bucket_count]; i >= first_symbol; ++i) {
        const uint32_t chained = chains[i - first_symbol];
        if ((chained | 1) == (hash | 1) && defines(d, i, name)) {
            index = i;
            return true;
        }
        if ((chained & 1) != 0) break;
    }
    return false;
}

bool find_sysv(const Dynamic& d, const char* name, uint32_t& index) {
    const uint32_t bucket_count = d.sysv_hash[0];
    const uint32_t* buckets = d.sysv_hash + 2;
    const uint32_t* chains = buckets + bucket_count;
    uint32_t hash = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        hash = (hash << 4) + static_cast<unsigned char>(*c);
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
    uint32_t last = 0;
    for (uint32_t i = 0; i < bucket_count; ++i) {
        if (buckets[i] > last) last = buckets[i];
    }
    if (last < first_symbol) return first_symbol;
    while ((chains[last - first_symbol] & 1) == 0) ++last;
    return last + 1;
}

bool same_ignoring_case(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (names::upper(*a) != names::upper(*b)) return false;
    }
    return *a == *b;
}

}  // namespace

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
    const bool found = d.gnu_hash != nullptr    ? find_gnu(d, name, index)
                       : d.sysv_hash != nullptr ? find_sysv(d, name, index)
                                                : false;
    return found ? reinterpret_cast<void*>(table.base + d.symbols[index].st_value) : nullptr;
}

bool rebind_imports(void* handle, const ImportBinding* bindings, size_t count) {
    if (!known_machine || sizeof(void*) != 8) return false;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return false;
    const Dynamic d = read_dynamic(*map);
    if (d.symbols == nullptr || d.strings == nullptr || !d.plt_is_rela) return false;
    ReadOnlyAfterRelocation relro{map->l_addr};
    if (!relro_from_header(relro)) dl_iterate_phdr(find_relro, &relro);
    rebind(d.plt, d.plt_size, d, map->l_addr, bindings, count, relro);
    rebind(d.data, d.data_size, d, map->l_addr, bindings, count, relro);
    return true;
}

}  // namespace coblib
