#pragma once
// Rebinding a loaded module's imports of named functions: its references to
// each go to the address given instead of the library that defines it.

#include <stddef.h>

namespace coblib {

struct ImportBinding {
    const char* name;
    void* address;
};

// True when the module's imports could be read (it may import none of the
// names); false on a machine or object format this code does not know.
bool rebind_imports(void* handle, const ImportBinding* bindings, size_t count);

}  // namespace coblib
