/*
 * Points a loaded module's imports at other functions by overwriting the slots its calls go
 * through. The module's link map leads to its dynamic section, which gives the symbols, the
 * strings and two relocation tables. Each relocation for an import names a symbol and a slot; when
 * the name is among the bindings, the slot gets the new address. Only this module's slots change,
 * so other modules go on calling the original functions.
 */
#include "runtime/posix/imports.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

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
    // A value below the load base can only be an offset still to be relocated: with base
    // 0x7f0000000000, 0x3a8 becomes 0x7f00000003a8, while 0x7f00000003a8 stays as it is.
    return reinterpret_cast<T>(value < base ? value + base : value);
}

Dynamic read_dynamic(const link_map& map) {
    Dynamic d;
    for (const ElfW(Dyn)* entry = map.l_ld; entry->d_tag != DT_NULL; ++entry) {
        const ElfW(Addr) value = entry->d_un.d_ptr;
        switch (entry->d_tag) {
        case DT_SYMTAB: d.symbols = at<const ElfW(Sym)*>(value, map.l_addr); break;
        case DT_STRTAB: d.strings = at<const char*>(value, map.l_addr); break;
        case DT_JMPREL: d.plt = at<const ElfW(Rela)*>(value, map.l_addr); break;
        case DT_PLTRELSZ: d.plt_size = entry->d_un.d_val; break;
        // Entries without an addend have another size and would be misread as Rela, so
        // rebind_imports refuses such a module.
        case DT_PLTREL: d.plt_is_rela = entry->d_un.d_val == DT_RELA; break;
        case DT_RELA: d.data = at<const ElfW(Rela)*>(value, map.l_addr); break;
        case DT_RELASZ: d.data_size = entry->d_un.d_val; break;
        default: break;
        }
    }
    return d;
}

// The caller sets `base`, the load address to look for. A module without such a segment keeps
// start and end at 0, and its slots are then written directly.
struct ReadOnlyAfterRelocation {
    ElfW(Addr) base;
    ElfW(Addr) start = 0;
    ElfW(Addr) end = 0;
};

int find_relro(dl_phdr_info* info, size_t, void* context) {
    auto& relro = *static_cast<ReadOnlyAfterRelocation*>(context);
    // dl_iterate_phdr offers the loaded objects in turn: 0 asks for the next one, 1 ends the walk
    // at the module wanted.
    if (info->dlpi_addr != relro.base) return 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_GNU_RELRO) continue;
        relro.start = info->dlpi_addr + segment.p_vaddr;
        relro.end = relro.start + segment.p_memsz;
    }
    return 1;
}

// A slot the loader has made read-only is opened for the one write.
void write_slot(void** slot, void* address, const ReadOnlyAfterRelocation& relro) {
    const auto place = reinterpret_cast<ElfW(Addr)>(slot);
    if (place < relro.start || place >= relro.end) {
        *slot = address;
        return;
    }
    const auto page = static_cast<ElfW(Addr)>(sysconf(_SC_PAGESIZE));
    // mprotect needs a page-aligned start: with pages of 4096 bytes, a slot at 0x5fd8 opens the
    // page at 0x5000. An aligned slot never crosses into the next page.
    void* start = reinterpret_cast<void*>(place & ~(page - 1));
    // When the page cannot be opened, the slot keeps the loader's address and the call goes where
    // it did before.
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
        // Ordinary calls go through jump slots; a function whose address is taken, or that is
        // called without the PLT, has a global data slot. Other relocations are not plain function
        // addresses and stay untouched.
        if (type != jump_slot && type != global_data) continue;
        const char* name = d.strings + d.symbols[ELF64_R_SYM(r.r_info)].st_name;
        for (size_t b = 0; b < count; ++b) {
            if (strcmp(name, bindings[b].name) != 0) continue;
            write_slot(reinterpret_cast<void**>(base + r.r_offset), bindings[b].address, relro);
            break;
        }
    }
}

}  // namespace

// True means the tables could be read and walked, even if no import matched a binding.
bool rebind_imports(void* handle, const ImportBinding* bindings, size_t count) {
    // The pointer size is checked too, because the x32 ABI also defines __x86_64__ but has 32-bit
    // ELF structures, which ELF64_R_TYPE does not fit.
    if (!known_machine || sizeof(void*) != 8) return false;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return false;
    const Dynamic d = read_dynamic(*map);
    if (d.symbols == nullptr || d.strings == nullptr || !d.plt_is_rela) return false;
    ReadOnlyAfterRelocation relro{map->l_addr};
    // Must come before the slots are written, as write_slot decides by this range whether to open
    // the page.
    dl_iterate_phdr(find_relro, &relro);
    rebind(d.plt, d.plt_size, d, map->l_addr, bindings, count, relro);
    rebind(d.data, d.data_size, d, map->l_addr, bindings, count, relro);
    return true;
}

}  // namespace coblib
