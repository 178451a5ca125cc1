#include "runtime/posix/cobol/libcob_binding.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include "runtime/posix/cobol/libcob_entries.h"
#include "runtime/posix/cobol/libcob_version.h"
#include "runtime/posix/line_writer.h"
#include "runtime/posix/trace.h"

namespace coblib {

Libcob libcob;

namespace {

LibcobBinding& binding() { return run_state().libcob_binding; }

template <typename T>
bool find(void* handle, const char* name, T& function) {
    function = reinterpret_cast<T>(dlsym(handle, name));
    return function != nullptr;
}

struct Extent {
    uintptr_t base;
    uintptr_t start = 0;
    uintptr_t end = 0;
};

int find_extent(dl_phdr_info* info, size_t, void* context) {
    auto& extent = *static_cast<Extent*>(context);
    if (info->dlpi_addr != extent.base) return 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        const uintptr_t end = start + segment.p_memsz;
        if (extent.start == 0 || start < extent.start) extent.start = start;
        if (end > extent.end) extent.end = end;
    }
    return 1;
}

// The addresses the object holding `address` is loaded at, from its first
// byte to its last; none when it is not known.
Extent extent_of(const void* address) {
    Dl_info info;
    if (address == nullptr || dladdr(address, &info) == 0) return Extent{0};
    Extent extent{reinterpret_cast<uintptr_t>(info.dli_fbase)};
    dl_iterate_phdr(find_extent, &extent);
    return extent;
}

}  // namespace

bool take_libcob(void* handle) {
    if (binding().met) return binding().taken;
    // A module without libcob leaves the question open for the next one.
    if (!find(handle, "cob_resolve_cobol", libcob.resolve_cobol)) return false;
    binding().met = true;
    // Each is found whatever is decided, since a call the run-time does not
    // answer goes to libcob's own; the first missing is said, never passed over.
    const char* missing = nullptr;
    const auto need = [handle, &missing](const char* name, auto& function) {
        if (!find(handle, name, function) && missing == nullptr) missing = name;
    };
    need("cob_call_field", libcob.call_field);
    need("cob_resolve_func", libcob.resolve_func);
    need("cob_resolve", libcob.resolve);
    need("cob_call_error", libcob.call_error);
    need("cob_set_cancel", libcob.set_cancel);
    need("cob_cancel", libcob.cancel);
    need("cob_cancel_field", libcob.cancel_field);
    need("cob_move", libcob.move);
    need("cob_set_exception", libcob.set_exception);
    need("cob_stop_run", libcob.stop_run);
    need("cob_accept_arg_number", libcob.accept_arg_number);
    need("cob_accept_arg_value", libcob.accept_arg_value);
    need("cob_display_arg_number", libcob.display_arg_number);
    const char* name = nullptr;
    binding().version = run_libcob_version(name);
    if (missing != nullptr)
        trace::say("libcob %s offers no %s: COBOL CALLs go to libcob alone", name, missing);
    const bool found = missing == nullptr;
    const Extent libcob_extent = extent_of(reinterpret_cast<void*>(libcob.resolve_cobol));
    const Extent own = extent_of(reinterpret_cast<void*>(&take_libcob));
    binding().libcob_base = reinterpret_cast<const void*>(libcob_extent.base);
    binding().libcob_start = libcob_extent.start;
    binding().libcob_end = libcob_extent.end;
    binding().own_start = own.start;
    binding().own_end = own.end;
    // Without both extents, libcob's calls inside itself could not be told from a module's.
    binding().taken = found && libcob_extent.end != 0 && own.end != 0;
    binding().calls_traced = trace::on(trace::calls);
    return binding().taken;
}

const LibcobVersion& taken_libcob_version() { return *binding().version; }

void* libcob_entry_for(const char* name, const void* caller) {
    Dl_info info;
    void* entry = nullptr;
    if (dladdr(caller, &info) != 0 && info.dli_fname != nullptr) {
        if (void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD)) {
            entry = dlsym(handle, name);
            dlclose(handle);
        }
    }
    // The caller's search finds the run-time's own name when libcob has none.
    Dl_info found, own;
    if (entry != nullptr && dladdr(entry, &found) != 0 &&
        dladdr(reinterpret_cast<void*>(&take_libcob), &own) != 0 &&
        found.dli_fbase != own.dli_fbase) {
        return entry;
    }
    say_short("symbol lookup error: undefined symbol: %s", name);
    _exit(127);
}

}  // namespace coblib
