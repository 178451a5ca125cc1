// The launcher executable's start-up: binds the run-time and runs TRIGGER under it.

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include "launcher/launcher.h"
#include "runtime/posix/coblib_api.h"
#include "runtime/posix/launcher_binding.h"
#include "runtime/posix/runtime_search.h"

namespace {

using Entry = int (*)(int, char**, coblib_program);

template <size_t N>
struct Inverted {
    unsigned char bytes[N];
};

template <size_t N>
consteval Inverted<N> invert(const char (&text)[N]) {
    Inverted<N> out{};
    for (size_t i = 0; i < N; ++i) out.bytes[i] = static_cast<unsigned char>(~text[i]);
    return out;
}

// Kept inverted so that the names do not show in the executable's strings.
constexpr Inverted runtime_file = invert("COBLIB.DLE");
constexpr Inverted entry_name = invert("COBRUN");

// Read through a volatile pointer, so the compiler cannot fold the plain text back in.
template <size_t N>
void restore(const Inverted<N>& inverted, char (&out)[N]) {
    const volatile unsigned char* bytes = inverted.bytes;
    for (size_t i = 0; i < N; ++i) out[i] = static_cast<char>(~bytes[i]);
}

void trigger(const coblib_services* table) {
    coblib::CoblibServices services(*table);
    launcher::trigger(services);
}

Entry bind_runtime() {
    char entry[sizeof entry_name.bytes];
    restore(entry_name, entry);
    if (void* resident = dlsym(RTLD_DEFAULT, entry)) return reinterpret_cast<Entry>(resident);
    char file[sizeof runtime_file.bytes];
    restore(runtime_file, file);
    coblib::RuntimePath path;
    if (!coblib::find_runtime_file(file, getenv("PATH"), path)) return nullptr;
    void* handle = dlopen(path.text, RTLD_LAZY | RTLD_GLOBAL);
    if (handle == nullptr) return nullptr;
    return reinterpret_cast<Entry>(dlsym(handle, entry));
}

}  // namespace

int main(int argc, char** argv) {
    const Entry entry = bind_runtime();
    if (entry == nullptr) {
        static const char message[] = "Cobol run time library not installed\r\n";
        // Nothing is left to tell a failed write to.
        (void)!write(STDERR_FILENO, message, sizeof message - 1);
        return 4;
    }
    return entry(argc, argv, trigger);
}

extern "C" void __cxa_pure_virtual() { abort(); }
