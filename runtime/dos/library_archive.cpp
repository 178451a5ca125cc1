/*
 * Opens a library by path, learns its size by seeking to the end, and gives the shared archive
 * reader a callback that reads ranges on demand. check_library sorts a path into a LibraryState;
 * find_member turns a member name into an offset and size within the library file. Both open the
 * file anew and let the destructor close it, so a result holds a path and a place, not a handle.
 */
#include "runtime/dos/library.h"

#include "platform/dos/dos.h"

namespace dos {
namespace {

// A library file kept open while its member table is read.
class LibraryFile {
public:
    explicit LibraryFile(const char* path) {
        uint32_t size = 0;
        open_ = is_regular_file(path) && open_read(path, handle_) && size_of(size);
        size_ = size;
    }
    ~LibraryFile() {
        if (open_) close(handle_);
    }
    LibraryFile(const LibraryFile&) = delete;
    LibraryFile& operator=(const LibraryFile&) = delete;

    bool is_open() const { return open_; }

    // The source carries a pointer to this object, so the LibraryFile must outlive any reader made
    // from it.
    runtime::ArchiveSource source() const { return runtime::ArchiveSource{this, &read_at, size_}; }

private:
    bool size_of(uint32_t& size) {
        const uint16_t ds = data_segment();
        // Function 42h with AL = 2 seeks from the end of the file; with a zero distance DX:AX
        // comes back as the file's size.
        Registers r{0x4202, handle_, 0, 0, 0, 0, ds, ds, 0};
        dos_int21(&r);
        size = static_cast<uint32_t>(r.dx) << 16 | r.ax;
        return !r.carry;
    }

    static bool read_at(const void* context, uint32_t offset, void* out, uint32_t size) {
        const auto* file = static_cast<const LibraryFile*>(context);
        if (size > 0xFFFF) return false;
        uint16_t done = 0;
        return seek(file->handle_, offset) &&
               read(file->handle_, out, static_cast<uint16_t>(size), done) && done == size;
    }

    uint16_t handle_ = 0;
    uint32_t size_ = 0;
    bool open_ = false;
};

}  // namespace

LibraryState check_library(const char* path, runtime::ArchiveError& error) {
    if (!is_regular_file(path)) {
        if (!exists(path)) return LibraryState::missing;
        return is_directory(path) ? LibraryState::directory : LibraryState::not_regular;
    }
    const LibraryFile file(path);
    if (!file.is_open()) return LibraryState::unreadable;
    if (file.source().size == 0) return LibraryState::empty;
    runtime::ArchiveReader reader(file.source());
    return reader.open(error) && reader.check(error) ? LibraryState::sound : LibraryState::corrupt;
}

bool find_member(const char* path, const Name& member, ProgramFile& found) {
    const LibraryFile file(path);
    if (!file.is_open()) return false;
    runtime::ArchiveReader reader(file.source());
    runtime::ArchiveError error;
    runtime::ArchiveMember entry;
    if (!reader.open(error) || !reader.find(member.text, member.size, entry, error)) return false;
    if (!join_path("", 0, path, found.path)) return false;
    // found.library stays unset here: the caller knows which loaded library it searched.
    found.file = member;
    found.offset = entry.data_offset;
    found.size = entry.data_size;
    return true;
}

}  // namespace dos
