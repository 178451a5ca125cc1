#pragma once
// What differs between the libcob versions the run-time knows: how each
// tells its version, and the numbers it compiles in that its headers
// give other values in another version. The layouts the run-time reads
// (cob_field, cob_call_struct, a module's path and entry) and the fold and
// type constants are the same in every version listed.

namespace coblib {

struct LibcobVersion {
    const char* name;
    // The exception numbers of EC-IMP-ACCEPT and EC-IMP-DISPLAY.
    int ec_imp_accept;
    int ec_imp_display;
};

// The version of the libcob a module on libcob runs on, or null when the
// run-time does not know it; `name` then says what libcob called itself.
const LibcobVersion* libcob_version_of(void* handle, const char*& name);

// Null when the module, whose handle finds libcob's cob_init at `init`,
// runs on the libcob the run met first (or is the first on libcob, of a
// version the run-time knows); else why it cannot run in this process,
// naming the version, or both versions.
const char* libcob_mismatch(void* handle, const void* init);

// The version of the libcob the run met first, as libcob_version_of tells it.
const LibcobVersion* run_libcob_version(const char*& name);

}  // namespace coblib
