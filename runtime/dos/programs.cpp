#include "runtime/dos/programs.h"

#include "runtime/dos/coblib.h"
#include "runtime/dos/library.h"
#include "runtime/dos/processes.h"
#include "runtime/dos/reasons.h"
#include "runtime/dos/temporary_file.h"
#include "runtime/names.h"

// Far call to a module that may call the run-time again (resident_entry.S).
extern "C" uint16_t call_module(uint16_t entry_offset, uint16_t entry_segment,
                                uint16_t argument_offset, uint16_t argument_segment);
// Where the service entry puts its stack (resident_entry.S).
extern "C" uint32_t service_top;

namespace dos {
namespace {

// The largest whole number of paragraphs whose byte count fits 16 bits: 0xFFF0 / 16 = 4095. One
// more would make 65536 bytes, which wraps to 0.
constexpr uint16_t kMaxImage = 0xFFF0;
// A command tail fills PSP:80h to the PSP's end: a length byte, at most 126
// bytes and a CR; the blank before the text leaves 125 for it.
constexpr size_t kTailBytes = 128;
constexpr size_t kExecTextMax = kTailBytes - 3;

size_t length(const char* text) {
    size_t size = 0;
    while (text[size] != '\0') ++size;
    return size;
}

void report(const char* what, const Name& name, const char* why) {
    tell_reason("coblib: ");
    tell_reason(what);
    tell_reason(" ");
    tell_reason(name.text, name.size);
    tell_reason(": ");
    tell_reason(why);
    tell_reason("\r\n");
}

bool file_size(const char* path, uint32_t& size) {
    uint16_t handle;
    if (!is_regular_file(path) || !open_read(path, handle)) return false;
    const uint16_t ds = data_segment();
    // Seeks to the end with a zero distance, so DX:AX is the size. The handle is closed before the
    // carry is looked at, so a failed seek does not leave it open.
    Registers r{0x4202, handle, 0, 0, 0, 0, ds, ds, 0};
    dos_int21(&r);
    close(handle);
    size = static_cast<uint32_t>(r.dx) << 16 | r.ax;
    return !r.carry;
}

// Reads `count` bytes at `offset` of `file` into `to`.
bool read_part(const ProgramFile& file, uint32_t offset, FarPtr to, uint16_t count) {
    // Subtracting avoids a wrap in offset + count, and the first test keeps the difference from
    // going below zero. With a size of 600 and an offset of 512, a count of 88 passes and 89 is
    // refused.
    if (offset > file.size || count > file.size - offset) return false;
    uint16_t handle;
    if (!open_read(file.path, handle)) return false;
    uint16_t done = 0;
    // `offset` counts from the program's own first byte; file.offset moves it to where a member
    // starts in its library and is 0 for a file of its own.
    const bool read = seek(handle, file.offset + offset) && read_far(handle, to, count, done);
    close(handle);
    return read && done == count;
}

enum class Kind { module, executable, none };

// An MZ header makes an executable; so does a name ending in .COM, whose
// image EXEC runs as it is. A module starts with its ModuleHeader.
Kind kind_of(const ProgramFile& file, ModuleHeader& header) {
    // A file too short for a header is still read for two bytes, enough to see MZ or to let a
    // short .COM through. With fewer than two bytes read_part refuses, and the file is of no kind.
    const uint16_t probe = file.size < sizeof header ? 2 : sizeof header;
    if (!read_part(file, 0, far(&header), probe)) return Kind::none;
    if (header.magic[0] == 'M' && header.magic[1] == 'Z') return Kind::executable;
    if (has_extension(file.file, "COM")) return Kind::executable;
    if (probe < sizeof header) return Kind::none;
    for (size_t i = 0; i < sizeof kModuleMagic; ++i)
        if (header.magic[i] != kModuleMagic[i]) return Kind::none;
    return Kind::module;
}

// Why the header cannot be loaded, or null when it can.
const char* header_fault(const ProgramFile& file, const ModuleHeader& header) {
    // The image is loaded from the file's first byte, header included, so it can be neither
    // smaller than the header nor larger than the file.
    if (header.image_bytes < sizeof header || header.image_bytes > file.size)
        return "module image size outside the file";
    if (header.entry >= header.image_bytes) return "module entry outside its image";
    // The paragraph limit is tested first so that the product below it stays within 16 bits. Four
    // paragraphs hold 64 bytes: an image of 64 passes, one of 65 does not.
    if (header.paragraphs == 0 || header.paragraphs > kMaxImage / 16 ||
        header.image_bytes > header.paragraphs * 16u)
        return "module memory size does not hold its image";
    return nullptr;
}

void zero_far(FarPtr to, uint16_t count) {
    static const char zeros[64] = {};
    while (count > 0) {
        // Works in parts of at most 64 bytes: 150 bytes go as 64, 64 and 22. Only the offset
        // advances, so the range must end within its segment.
        const uint16_t part = count < sizeof zeros ? count : sizeof zeros;
        copy_to(to, zeros, part);
        to.offset = static_cast<uint16_t>(to.offset + part);
        count = static_cast<uint16_t>(count - part);
    }
}

// The command tail EXEC hands over: length byte, a blank, the text, CR; a
// blank text is an empty tail, as a program run with no arguments gets.
void make_tail(const char* text, size_t size, char (&tail)[kTailBytes]) {
    if (size > kExecTextMax) size = kExecTextMax;
    if (size == 0) {
        tail[0] = 0;
        tail[1] = '\r';
        return;
    }
    // The length counts the blank but not the CR: `AB` becomes 3, blank, A, B, CR. At the limit of
    // 125 the length is 126 and the CR lands on tail[127], the last byte.
    tail[0] = static_cast<char>(size + 1);
    tail[1] = ' ';
    for (size_t i = 0; i < size; ++i) tail[2 + i] = text[i];
    tail[2 + size] = '\r';
}

enum class Copy { made, no_folder, unreadable };

// Copies a library member out to a file of its own, which EXEC needs. A
// folder that cannot take the whole copy gives way to the next one.
Copy extract(const ProgramFile& member, TemporaryFolders& folders, char (&path)[kPathRoom]) {
    uint16_t out;
    while (folders.create_next(path, out)) {
        // Nothing runs while the copy is made: one buffer, off the stack.
        static char buffer[512];
        bool read = true, written = true;
        for (uint32_t at = 0; read && written && at < member.size; at += sizeof buffer) {
            const uint32_t left = member.size - at;
            const uint16_t part =
                left < sizeof buffer ? static_cast<uint16_t>(left) : sizeof buffer;
            read = read_part(member, at, far(buffer), part);
            written = read && write(out, buffer, part);
        }
        close(out);
        if (read && written) return Copy::made;
        if (read) folders.last_is_full();
        remove(path);
        if (!read) return Copy::unreadable;
    }
    return Copy::no_folder;
}

void tell(const char* text) { tell_reason(text); }

void report_no_folder(const Name& name, const TemporaryFolders& folders) {
    tell("coblib: cannot start ");
    tell_reason(name.text, name.size);
    tell(": no folder takes a copy of it (tried ");
    for (size_t i = 0; i < folders.tried(); ++i) {
        if (i > 0) tell(i + 1 == folders.tried() ? " and " : ", ");
        if (folders.variable(i) != nullptr) {
            tell(folders.variable(i));
            tell("=");
        } else {
            tell(folders.folder(i)[0] == '\0' ? "the current folder" : "the current folder ");
        }
        tell(folders.folder(i));
        tell(" (");
        tell(folders.why(i));
        tell(")");
    }
    tell(")\r\n");
}

// EXEC's reason, in words for the ones a user can act on.
void report_exec_error(const Name& name, uint16_t error) {
    switch (error) {
    case 5: return report("cannot start", name, "access denied (DOS error 5)");
    case 8: return report("cannot start", name, "not enough memory (DOS error 8)");
    case 11: return report("cannot start", name, "bad format (DOS error 11)");
    }
    // The text is sized by the longest 16-bit number, so any code and its NUL fit. Digits come out
    // lowest first and are copied back in reverse: 123 is stored as 3, 2, 1. The do loop gives
    // code 0 its one digit.
    char why[] = "EXEC failed: DOS error 65535";
    size_t at = sizeof "EXEC failed: DOS error " - 1;
    char digits[5];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + error % 10);
        error = static_cast<uint16_t>(error / 10);
    } while (error != 0);
    while (count > 0) why[at++] = digits[--count];
    why[at] = '\0';
    report("cannot start", name, why);
}

// Copies a library member out for EXEC, or says why it cannot. Out of line,
// so that its buffers are off the stack while the started program runs and
// calls the run-time below EXEC's frames.
[[gnu::noinline]] bool copy_member(const ProgramFile& file, char (&path)[kPathRoom]) {
    TemporaryFolders folders;
    switch (extract(file, folders, path)) {
    case Copy::made: return true;
    case Copy::no_folder: report_no_folder(file.file, folders); return false;
    case Copy::unreadable:
        report("cannot start", file.file, "cannot copy it out of its library");
        return false;
    }
    return false;
}

// The names a program name stands for: itself when it has an extension,
// else with ".GNT", then with ".INT".
size_t file_names(const Name& name, Name (&names)[2]) {
    if (has_extension(name)) {
        names[0] = name;
        return 1;
    }
    size_t count = 0;
    // A name that does not fit leaves its slot free. A name too long for either extension gives a
    // count of 0, and the callers' loops then find nothing.
    if (with_extension(name, "GNT", names[count])) ++count;
    if (with_extension(name, "INT", names[count])) ++count;
    return count;
}

// Whether `file.path` is a regular file; fills in the rest of `file` for it.
bool is_file(const Name& name, ProgramFile& file) {
    // The caller must have set file.path already; the base name stored next is what a loaded
    // module is later matched against.
    if (!file_size(file.path, file.size)) return false;
    file.file = base_of(name);
    file.offset = 0;
    file.library = 0;
    return true;
}

}  // namespace

Programs::Programs(FarPtr service, const char* own_path) : service_(service) {
    if (own_path == nullptr) return;
    // Keeps the path up to its file name, the separator included: of `C:\RT\X.EXE` the first 6
    // characters stay. A folder that does not fit is not kept, since a cut one would name another
    // place.
    const size_t folder = names::base_start(own_path, length(own_path));
    if (folder >= kPathRoom) return;
    for (size_t i = 0; i < folder; ++i) own_folder_[i] = own_path[i];
    own_folder_size_ = folder;
}

// Where `name` would be in the run-time's own folder; false for a name with
// a folder part of its own, or one that does not fit.
bool Programs::installed_path(const Name& name, char (&path)[kPathRoom]) const {
    return own_folder_size_ > 0 && base_of(name).size == name.size &&
           join_path(own_folder_, own_folder_size_, name.text, path);
}

const Programs::Library* Programs::loaded_library(const Name& name) const {
    const Name base = base_of(name);
    const uint16_t owner = current_psp();
    for (size_t i = library_count_; i > 0; --i)
        if (libraries_[i - 1].owner == owner && same_name(base_of(libraries_[i - 1].name), base))
            return &libraries_[i - 1];
    return nullptr;
}

// The library is opened again at each lookup, by its name or, for one found
// in the run-time's own folder, by that folder and its name: a full name
// may be as long as DOS allows, more than a program name holds.
bool Programs::library_path(const Library& library, char (&path)[kPathRoom]) const {
    if (library.installed) return installed_path(library.name, path);
    return join_path("", 0, library.name.text, path);
}

bool Programs::library_loaded(const Name& library) const {
    return loaded_library(library) != nullptr;
}

bool Programs::library_has(const Name& library, const Name& program) const {
    const Library* loaded = loaded_library(library);
    if (loaded == nullptr) return false;
    ProgramFile file;
    Name candidates[2];
    const size_t count = file_names(program, candidates);
    char path[kPathRoom];
    if (!library_path(*loaded, path)) return false;
    for (size_t i = 0; i < count; ++i)
        if (find_member(path, candidates[i], file)) return true;
    return false;
}

bool Programs::load_library(const Name& name) {
    if (library_loaded(name)) return true;
    if (library_count_ == kMaxLibraries) {
        static_assert(kMaxLibraries == 8, "the message names the limit");
        report("cannot load library", name, "8 libraries are loaded, the most the run-time holds");
        return false;
    }
    Library library{name, current_psp(), 0, false};
    char path[kPathRoom];
    library.installed = !exists(name.text) && installed_path(name, path);
    if (!library.installed && !join_path("", 0, name.text, path)) return false;
    runtime::ArchiveError error;
    switch (check_library(path, error)) {
    case LibraryState::missing: return false;
    case LibraryState::directory:
        report("cannot read library", name, "Is a directory");
        return false;
    case LibraryState::not_regular:
        report("cannot read library", name, "not a regular file");
        return false;
    case LibraryState::empty: report("cannot read library", name, "empty"); return false;
    case LibraryState::unreadable:
        report("cannot read library", name, "cannot be opened");
        return false;
    case LibraryState::corrupt: report("corrupt library", name, error.message); return false;
    case LibraryState::sound: break;
    }
    library.id = ++last_library_id_;
    libraries_[library_count_++] = library;
    return true;
}

bool Programs::locate_exactly(const Name& name, ProgramFile& file) const {
    const uint16_t owner = current_psp();
    for (size_t i = library_count_; i > 0; --i) {
        const Library& library = libraries_[i - 1];
        char path[kPathRoom];
        if (library.owner == owner && library_path(library, path) &&
            find_member(path, name, file)) {
            file.library = library.id;
            return true;
        }
    }
    return join_path("", 0, name.text, file.path) && is_file(name, file);
}

bool Programs::locate(const Name& name, ProgramFile& file) const {
    Name candidates[2];
    const size_t count = file_names(name, candidates);
    // `PROG` is tried as PROG.GNT in the libraries and on disk before PROG.INT is tried at all, so
    // a PROG.GNT on disk comes before a PROG.INT in a library.
    for (size_t i = 0; i < count; ++i)
        if (locate_exactly(candidates[i], file)) return true;
    // Whatever the current folder holds comes first, either extension.
    for (size_t i = 0; i < count; ++i)
        if (installed_path(candidates[i], file.path) && is_file(candidates[i], file)) return true;
    return false;
}

Programs::Module* Programs::loaded_module(const Name& name) {
    const uint16_t owner = current_psp();
    // The result points into modules_, so it is good until an entry is removed or moved.
    for (size_t i = 0; i < module_count_; ++i)
        if (modules_[i].owner == owner && names_file(name, modules_[i].file)) return &modules_[i];
    return nullptr;
}

bool Programs::load_module(const ProgramFile& file, const ModuleHeader& header, Module*& module) {
    if (module_count_ == kMaxModules) {
        static_assert(kMaxModules == 8, "the message names the limit");
        report("cannot load", file.file, "8 modules are loaded, the most the run-time holds");
        return false;
    }
    if (const char* fault = header_fault(file, header)) {
        report("cannot load", file.file, fault);
        return false;
    }
    uint16_t segment;
    if (!allocate(header.paragraphs, segment)) {
        report("cannot load", file.file, "not enough memory");
        return false;
    }
    if (!read_part(file, 0, FarPtr{0, segment}, header.image_bytes)) {
        release(segment);
        report("cannot load", file.file, "cannot read the module");
        return false;
    }
    zero_far(FarPtr{header.image_bytes, segment},
             static_cast<uint16_t>(header.paragraphs * 16u - header.image_bytes));
    module = &modules_[module_count_++];
    *module = Module{file.file, segment, header.entry, current_psp(), file.library};
    return true;
}

uint16_t Programs::enter(const Module& module, const FarField* items, size_t count) {
    ModuleCall call{};
    call.count = static_cast<uint16_t>(count);
    for (size_t i = 0; i < count; ++i) call.items[i] = items[i];
    // Gives the module the way back into the run-time. The block lives on this stack frame, so its
    // address is good just until the module returns.
    call.service = service_;
    const FarPtr argument = far(&call);
    // The module's fields are read before the call. The called code may enter the run-time again
    // and move table entries, so `module` must not be used afterwards.
    return call_module(module.entry, module.segment, argument.offset, argument.segment);
}

bool Programs::call(const Name& name, const FarField* items, size_t count, uint16_t& value) {
    value = kNotFound;
    if (has_extension(name, "LBR")) {
        if (!load_library(name)) return false;
        value = 0;
        return true;
    }
    Module* module = loaded_module(name);
    if (module == nullptr && !load_named(name, nullptr, 0, module)) return false;
    value = enter(*module, items, count);
    return true;
}

// Out of line, so that the found file's frame is gone while the module runs
// and calls the run-time below this call. An executable is started when
// `command_line` is given, refused else; this comes back only when it
// cannot be started.
bool Programs::load_named(const Name& name, const char* command_line, size_t size,
                          Module*& module) {
    // Off the stack, which a started program's calls use. Such a call may
    // fill it again, but only once EXEC has run the program, and then the
    // starting call needs it no more.
    static ProgramFile file;
    if (!locate(name, file)) {
        if (command_line != nullptr && !has_extension(name) && runs().current().traced)
            report_nowhere(name);
        return false;
    }
    ModuleHeader header;
    switch (kind_of(file, header)) {
    case Kind::executable:
        if (command_line != nullptr) {
            run_executable(file, command_line, size);
            return false;
        }
        report("cannot call", file.file, "an executable can only be started");
        return false;
    case Kind::none:
        report("cannot load", file.file, "neither a module nor an executable");
        return false;
    case Kind::module: return load_module(file, header, module);
    }
    return false;
}

// Where a name without an extension was looked for, for a traced run: the
// launcher's own fallbacks have extensions and say what they tried.
void Programs::report_nowhere(const Name& name) const {
    tell("coblib: cannot start ");
    tell_reason(name.text, name.size);
    tell(": no ");
    tell_reason(name.text, name.size);
    tell(".GNT or ");
    tell_reason(name.text, name.size);
    tell(".INT in the loaded libraries");
    char here[kPathRoom];
    const bool own_folder = installed_path(name, here);
    if (full_path(".", here)) {
        tell(own_folder ? ", " : " or ");
        tell("the current folder ");
        tell(here);
    }
    if (own_folder) {
        tell(" or the run-time's folder ");
        tell_reason(own_folder_, own_folder_size_);
    }
    tell("\r\n");
}

void Programs::cancel(const Name& name) {
    if (Module* module = loaded_module(name)) {
        release(module->segment);
        *module = modules_[--module_count_];
        return;
    }
    // A released library takes the modules loaded from it along.
    if (const Library* library = loaded_library(name)) {
        const uint16_t id = library->id;
        release_modules_of(id);
        keep_only([id](const Library& l) { return l.id != id; },
                  [](const Module&) { return true; });
    }
}

void Programs::release_modules_of(uint16_t library) {
    // The segments must be released while the entries still hold them; the compaction below drops
    // those entries.
    for (size_t i = 0; i < module_count_; ++i)
        if (modules_[i].library == library) release(modules_[i].segment);
    keep_only([](const Library&) { return true; },
              [library](const Module& m) { return m.library != library; });
}

template <typename KeepLibrary, typename KeepModule>
void Programs::keep_only(KeepLibrary keep_library, KeepModule keep_module) {
    // Closes the gaps in place: `kept` does not pass `i`, so no entry is overwritten before it is
    // tested. The order stays, which the newest-first library search relies on.
    size_t kept = 0;
    for (size_t i = 0; i < library_count_; ++i)
        if (keep_library(libraries_[i])) libraries_[kept++] = libraries_[i];
    library_count_ = kept;
    kept = 0;
    for (size_t i = 0; i < module_count_; ++i)
        if (keep_module(modules_[i])) modules_[kept++] = modules_[i];
    module_count_ = kept;
}

void Programs::forget_ended() {
    // Drops entries without releasing their segments: DOS freed that memory when the owner ended,
    // and it may belong to another program by now.
    keep_only([](const Library& l) { return is_running(l.owner); },
              [](const Module& m) { return is_running(m.owner); });
}

void Programs::forget(uint16_t psp) {
    // Like forget_ended, this clears table entries and releases no segment.
    keep_only([psp](const Library& l) { return l.owner != psp; },
              [psp](const Module& m) { return m.owner != psp; });
}

void Programs::start(const Name& name, const char* command_line, size_t size) {
    Module* module = loaded_module(name);
    if (module == nullptr && !load_named(name, command_line, size, module)) return;
    end_process(enter(*module, nullptr, 0));
}

void Programs::run_executable(const ProgramFile& file, const char* command_line, size_t size) {
    // EXEC copies the tail into the program's PSP before the program runs,
    // so one buffer serves every nested start and stays off the stack.
    static char tail[kTailBytes];
    make_tail(command_line, size, tail);
    char extracted[kPathRoom];
    const bool member = file.offset != 0;
    if (member && !copy_member(file, extracted)) return;
    const char* path = member ? extracted : file.path;
    uint16_t result = 0;
    // A started program may use the run-time too: its calls' stack lies below
    // this call's frames and those of EXEC.
    const uint32_t outer_top = service_top;
    service_top = stack_pointer() - kBelowExec;
    const bool ran = exec(path, far(tail), result);
    service_top = outer_top;
    if (member) remove(extracted);
    if (ran) terminate(static_cast<uint8_t>(result));
    report_exec_error(file.file, result);
}

}  // namespace dos
