#pragma once
// A loaded module's dynamic section, read in place: finding what it
// defines itself without searching its dependencies.

#include <stddef.h>
#include <stdint.h>

namespace coblib {

// What a module defines itself, read once from its dynamic section.
struct SymbolTable {
    uintptr_t base = 0;
    const void* symbols = nullptr;
    const char* strings = nullptr;
    const uint32_t* gnu_hash = nullptr;
    const uint32_t* sysv_hash = nullptr;
};
bool read_symbol_table(void* handle, SymbolTable& table);

// The function or object named `name` that the module defines itself, or
// null; its dependencies are not searched. dlsym followed by dladdr's
// dli_fbase tells the same, but searches every dependency (libcob's
// included) for each name: 200 first CALLs, each asking every module
// loaded before it, took 1.75 times as long that way (bench/calls.sh's
// first-CALL case, the two run-times paired).
void* defined_symbol(const SymbolTable& table, const char* name);

// The functions the module defines itself whose names match `name` without
// regard to case: how many there are, and the first two in `names` and `addresses`.
size_t defined_ignoring_case(const SymbolTable& table, const char* name, const char* (&names)[2],
                             void* (&addresses)[2]);

}  // namespace coblib
