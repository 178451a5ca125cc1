#pragma once
// The DOS run-time's programs: libraries loaded by name, modules called in
// place and kept until cancelled, executables started with EXEC.
//
// A name is looked up among the members of loaded libraries, newest first,
// then as a file in the current directory, then, when it has no folder part,
// in the run-time's own folder, where files installed once for every
// application folder are (the tools library above all); a name without
// extension tries ".GNT", then ".INT". A library is looked for in the same
// two folders. A module file starts with a ModuleHeader; an
// executable with "MZ". Any other file is no program. Libraries are known
// by their file-name part. What cannot be loaded is reported on standard
// error, as the Linux run-time reports it.
//
// Each program the run-time serves has its own libraries and modules, kept
// under its PSP (which owns a module's memory): a nested launcher run sees
// only its own, and what a program loaded is forgotten once it has ended.

#include "platform/dos/service_call.h"
#include "runtime/dos/library.h"
#include "runtime/protocol.h"

namespace dos {

// Value of a call that finds nothing: the same on every platform.
inline constexpr uint16_t kNotFound = protocol::failed_call_value;

class Programs {
public:
    // `own_path`: the run-time's own file, by its full name; null when unknown.
    Programs(FarPtr service, const char* own_path);

    // A library name loads the library; a program name calls the program.
    bool call(const Name& name, const FarField* items, size_t count, uint16_t& value);
    void cancel(const Name& name);
    bool library_loaded(const Name& library) const;
    bool library_has(const Name& library, const Name& program) const;
    // Comes back only when the program cannot be started.
    void start(const Name& name, const char* command_line, size_t size);
    // Forgets what programs that ended had loaded; DOS has freed its memory.
    void forget_ended();
    // Forgets what `psp` loaded, as when a new program takes an ended one's place.
    void forget(uint16_t psp);

private:
    struct Module {
        Name file;
        uint16_t segment;
        uint16_t entry;
        uint16_t owner;
        uint16_t library;
    };
    struct Library {
        Name name;
        uint16_t owner;
        uint16_t id;
        // Found in the run-time's own folder, not by its name.
        bool installed;
    };
    static constexpr size_t kMaxModules = 8;
    static constexpr size_t kMaxLibraries = 8;

    bool installed_path(const Name& name, char (&path)[kPathRoom]) const;
    const Library* loaded_library(const Name& name) const;
    bool library_path(const Library& library, char (&path)[kPathRoom]) const;
    bool load_library(const Name& name);
    bool locate(const Name& name, ProgramFile& file) const;
    bool locate_exactly(const Name& name, ProgramFile& file) const;
    Module* loaded_module(const Name& name);
    [[gnu::noinline]] bool load_named(const Name& name, const char* command_line, size_t size,
                                      Module*& module);
    void report_nowhere(const Name& name) const;
    bool load_module(const ProgramFile& file, const ModuleHeader& header, Module*& module);
    uint16_t enter(const Module& module, const FarField* items, size_t count);
    void release_modules_of(uint16_t library);
    template <typename KeepLibrary, typename KeepModule>
    void keep_only(KeepLibrary keep_library, KeepModule keep_module);
    // Comes back only when EXEC fails.
    void run_executable(const ProgramFile& file, const char* command_line, size_t size);

    FarPtr service_;
    char own_folder_[kPathRoom]{};
    size_t own_folder_size_ = 0;
    Module modules_[kMaxModules]{};
    size_t module_count_ = 0;
    Library libraries_[kMaxLibraries]{};
    size_t library_count_ = 0;
    uint16_t last_library_id_ = 0;
};

}  // namespace dos
