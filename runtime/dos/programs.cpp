#include "runtime/dos/programs.h"

#include "runtime/dos/library.h"

// Far call to a module that may call the run-time again (coblib_entry.S).
extern "C" uint16_t call_module(uint16_t entry_offset, uint16_t entry_segment,
                                uint16_t argument_offset, uint16_t argument_segment);
// Where the service entry puts its stack (coblib_entry.S).
extern "C" uint32_t service_top;

namespace dos {
namespace {

constexpr uint16_t kMaxImage = 0xFFF0;

bool file_size(const char* path, uint32_t& size) {
    uint16_t handle;
    if (!is_regular_file(path) || !open_read(path, handle)) return false;
    const uint16_t ds = data_segment();
    Registers r{0x4202, handle, 0, 0, 0, 0, ds, ds, 0};
    dos_int21(&r);
    close(handle);
    size = static_cast<uint32_t>(r.dx) << 16 | r.ax;
    return !r.carry;
}

// Reads `count` bytes at `offset` of `file` into `to`.
bool read_part(const ProgramFile& file, uint32_t offset, FarPtr to, uint16_t count) {
    if (offset > file.size || count > file.size - offset) return false;
    uint16_t handle;
    if (!open_read(file.path, handle)) return false;
    uint16_t done = 0;
    const bool read = seek(handle, file.offset + offset) && read_far(handle, to, count, done);
    close(handle);
    return read && done == count;
}

enum class Kind { module, executable, none };

Kind kind_of(const ProgramFile& file, ModuleHeader& header) {
    char magic[4] = {};
    const uint16_t probe = file.size < sizeof header ? 2 : sizeof header;
    if (!read_part(file, 0, far(&header), probe)) return Kind::none;
    for (size_t i = 0; i < 4; ++i) magic[i] = header.magic[i];
    if (magic[0] == 'M' && magic[1] == 'Z') return Kind::executable;
    if (probe < sizeof header) return Kind::none;
    for (size_t i = 0; i < 4; ++i)
        if (magic[i] != kModuleMagic[i]) return Kind::none;
    const bool sound = header.image_bytes >= sizeof header && header.image_bytes <= file.size &&
                       header.entry < header.image_bytes && header.paragraphs > 0 &&
                       header.paragraphs <= kMaxImage / 16 &&
                       header.image_bytes <= header.paragraphs * 16u;
    return sound ? Kind::module : Kind::none;
}

void zero_far(FarPtr to, uint16_t count) {
    static const char zeros[64] = {};
    while (count > 0) {
        const uint16_t part = count < sizeof zeros ? count : sizeof zeros;
        copy_to(to, zeros, part);
        to.offset = static_cast<uint16_t>(to.offset + part);
        count = static_cast<uint16_t>(count - part);
    }
}

// The command tail EXEC hands over: length byte, a blank, the text, CR.
void make_tail(const char* text, size_t size, char (&tail)[128]) {
    if (size > 125) size = 125;
    tail[0] = static_cast<char>(size + 1);
    tail[1] = ' ';
    for (size_t i = 0; i < size; ++i) tail[2 + i] = text[i];
    tail[2 + size] = '\r';
}

// Copies a library member out to a file of its own, which EXEC needs.
bool extract(const ProgramFile& member, char (&path)[kPathRoom]) {
    const char dir[] = ".\\";
    for (size_t i = 0; i < sizeof dir; ++i) path[i] = dir[i];
    uint16_t out;
    if (!create_temporary(path, out)) return false;
    char buffer[512];
    bool written = true;
    for (uint32_t at = 0; written && at < member.size; at += sizeof buffer) {
        const uint32_t left = member.size - at;
        const uint16_t part = left < sizeof buffer ? static_cast<uint16_t>(left) : sizeof buffer;
        written = read_part(member, at, far(buffer), part) && write(out, buffer, part);
    }
    close(out);
    if (!written) remove(path);
    return written;
}

}  // namespace

bool Programs::library_loaded(const Name& library) const {
    for (size_t i = 0; i < library_count_; ++i)
        if (same_name(libraries_[i], library)) return true;
    return false;
}

bool Programs::library_has(const Name& library, const Name& program) const {
    if (!library_loaded(library)) return false;
    ProgramFile file;
    Name candidates[2];
    size_t count = 0;
    if (has_extension(program)) {
        candidates[count++] = program;
    } else {
        if (with_extension(program, "GNT", candidates[count])) ++count;
        if (with_extension(program, "INT", candidates[count])) ++count;
    }
    for (size_t i = 0; i < count; ++i)
        if (find_member(library.text, candidates[i], file)) return true;
    return false;
}

bool Programs::load_library(const Name& name) {
    if (library_loaded(name)) return true;
    if (library_count_ == kMaxLibraries || !is_library(name.text)) return false;
    libraries_[library_count_++] = name;
    return true;
}

bool Programs::locate_exactly(const Name& name, ProgramFile& file) const {
    for (size_t i = library_count_; i > 0; --i)
        if (find_member(libraries_[i - 1].text, name, file)) return true;
    if (!join_path("", 0, name.text, file.path) || !file_size(file.path, file.size)) return false;
    file.offset = 0;
    return true;
}

bool Programs::locate(const Name& name, ProgramFile& file) const {
    if (has_extension(name)) return locate_exactly(name, file);
    Name with_ext;
    if (with_extension(name, "GNT", with_ext) && locate_exactly(with_ext, file)) return true;
    return with_extension(name, "INT", with_ext) && locate_exactly(with_ext, file);
}

Programs::Module* Programs::loaded_module(const Name& name) {
    for (size_t i = 0; i < module_count_; ++i)
        if (same_name(modules_[i].name, name)) return &modules_[i];
    return nullptr;
}

bool Programs::load_module(const Name& name, const ProgramFile& file, Module*& module) {
    ModuleHeader header;
    if (module_count_ == kMaxModules || kind_of(file, header) != Kind::module) return false;
    uint16_t segment;
    if (!allocate(header.paragraphs, segment)) return false;
    if (!read_part(file, 0, FarPtr{0, segment}, header.image_bytes)) {
        release(segment);
        return false;
    }
    zero_far(FarPtr{header.image_bytes, segment},
             static_cast<uint16_t>(header.paragraphs * 16u - header.image_bytes));
    module = &modules_[module_count_++];
    *module = Module{name, segment, header.entry};
    return true;
}

uint16_t Programs::enter(const Module& module, const FarField* items, size_t count) {
    ModuleCall call{};
    call.count = static_cast<uint16_t>(count);
    for (size_t i = 0; i < count; ++i) call.items[i] = items[i];
    call.service = service_;
    const FarPtr argument = far(&call);
    return call_module(module.entry, module.segment, argument.offset, argument.segment);
}

bool Programs::call(const Name& name, const FarField* items, size_t count, uint16_t& value) {
    value = kNotFound;
    if (ends_with(name, ".LBR")) {
        if (!load_library(name)) return false;
        value = 0;
        return true;
    }
    Module* module = loaded_module(name);
    ProgramFile file;
    if (module == nullptr && !(locate(name, file) && load_module(name, file, module)))
        return false;
    value = enter(*module, items, count);
    return true;
}

void Programs::cancel(const Name& name) {
    if (Module* module = loaded_module(name)) {
        release(module->segment);
        *module = modules_[--module_count_];
        return;
    }
    for (size_t i = 0; i < library_count_; ++i) {
        if (same_name(libraries_[i], name)) {
            for (size_t j = i + 1; j < library_count_; ++j) libraries_[j - 1] = libraries_[j];
            --library_count_;
            return;
        }
    }
}

void Programs::start(const Name& name, const char* command_line, size_t size) {
    ProgramFile file;
    if (!locate(name, file)) return;
    ModuleHeader header;
    const Kind kind = kind_of(file, header);
    if (kind == Kind::executable) {
        run_executable(file, command_line, size);
        return;
    }
    if (kind != Kind::module) return;
    Module* module = loaded_module(name);
    if (module == nullptr && !load_module(name, file, module)) return;
    const uint16_t result = enter(*module, nullptr, 0);
    terminate(result > 255 ? 255 : static_cast<uint8_t>(result));
}

void Programs::run_executable(const ProgramFile& file, const char* command_line, size_t size) {
    char tail[128];
    make_tail(command_line, size, tail);
    char extracted[kPathRoom];
    const bool member = file.offset != 0;
    if (member && !extract(file, extracted)) return;
    const char* path = member ? extracted : file.path;
    uint16_t code = 0;
    // A started program may use the run-time too: its calls' stack lies below
    // this call's frames and those of EXEC.
    const uint32_t outer_top = service_top;
    service_top = stack_pointer() - 512;
    const bool ran = exec(path, far(tail), code);
    service_top = outer_top;
    if (member) remove(extracted);
    if (ran) terminate(static_cast<uint8_t>(code));
}

}  // namespace dos
