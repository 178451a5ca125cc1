// LBR.EXE, the librarian on DOS: makes, lists, unpacks and changes libraries
// in the ar format the run-time reads (and `ar` on Linux):
//   LBR c LIB FILE...       a new library of the files, in order
//   LBR r LIB FILE...       each file added, or put in the place of the member
//                           of its name; the library is made when missing
//   LBR t LIB               the members and their sizes
//   LBR x LIB [MEMBER...]   the members (all of them by default) into files
//                           in the current folder
//   LBR d LIB MEMBER...     the members taken out
// A member is named by its file's name, without folders, in upper case, and
// found without regard to case. A library is changed through a new file in
// its folder, put in its place only once it is whole: a full disk or a
// damaged library leaves the old one as it was. Status 0, 1 for a wrong
// command line, 2 when something could not be done (said on standard error).

#include "platform/dos/dos.h"
#include "platform/dos/trap.h"
#include "runtime/archive.h"
#include "runtime/names.h"

namespace dos {

void undo_before_trap_exit() { remove_trap(); }

namespace {

constexpr uint8_t kDone = 0, kUsage = 1, kFailed = 2;
constexpr size_t kPathMax = 128;
constexpr size_t kMaxWords = 40;
constexpr uint16_t kFileExists = 80;

size_t length(const char* text) {
    size_t size = 0;
    while (text[size] != '\0') ++size;
    return size;
}

void put(uint16_t handle, const char* text) { write(handle, text, length(text)); }

void put_number(uint16_t handle, uint32_t value, size_t width = 0) {
    char digits[10];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = count; i < width; ++i) write(handle, " ", 1);
    while (count > 0) write(handle, &digits[--count], 1);
}

// "lbr: " and the parts, one line on standard error.
void fail(const char* a, const char* b = "", const char* c = "", const char* d = "") {
    put(kStderr, "lbr: ");
    put(kStderr, a);
    put(kStderr, b);
    put(kStderr, c);
    put(kStderr, d);
    put(kStderr, "\r\n");
}

const char* dos_reason(uint16_t error) {
    switch (error) {
    case 2: return "no such file";
    case 3: return "no such folder";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 19: return "the disk is write-protected";
    }
    return "refused by DOS";
}

Registers call(uint16_t ax, uint16_t bx, uint16_t cx, const void* dx) {
    const uint16_t ds = data_segment();
    Registers r{ax, bx, cx, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(dx)), 0, 0,
                ds, ds, 0};
    dos_int21(&r);
    return r;
}

// Creates or empties `path`; `error` gets DOS's reason when it cannot.
bool create(const char* path, uint16_t& handle, uint16_t& error) {
    const Registers r = call(0x3C00, 0, 0, path);
    handle = r.ax;
    error = r.carry ? r.ax : 0;
    return !r.carry;
}

bool rename(const char* from, const char* to) {
    const uint16_t ds = data_segment();
    Registers r{0x5600, 0,
                0,      static_cast<uint16_t>(reinterpret_cast<uintptr_t>(from)),
                0,      static_cast<uint16_t>(reinterpret_cast<uintptr_t>(to)),
                ds,     ds,
                0};
    dos_int21(&r);
    return !r.carry;
}

// Writes all of `bytes`; `full` is set when DOS took fewer (the disk is full).
bool write_all(uint16_t handle, const void* bytes, uint16_t count, bool& full) {
    const Registers r = call(0x4000, handle, count, bytes);
    full = !r.carry && r.ax != count;
    return !r.carry && r.ax == count;
}

// An open file read at any offset, as the archive reader asks.
struct OpenFile {
    uint16_t handle = 0;
    uint32_t size = 0;
    bool open = false;

    explicit OpenFile(const char* path) {
        open = is_regular_file(path) && open_read(path, handle) && size_of(handle, size);
    }
    ~OpenFile() {
        if (open) close(handle);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    static bool read_at(const void* context, uint32_t offset, void* out, uint32_t count) {
        const auto* file = static_cast<const OpenFile*>(context);
        uint16_t done = 0;
        return count <= 0xFFFF && seek(file->handle, offset) &&
               read(file->handle, out, static_cast<uint16_t>(count), done) && done == count;
    }
    runtime::ArchiveSource source() const { return runtime::ArchiveSource{this, &read_at, size}; }
};

// A file's name without its folders, upper-cased: its member's name.
void member_name_of(const char* path, char (&name)[runtime::archive_name_max + 1]) {
    const size_t size = length(path);
    const size_t start = names::base_start(path, size);
    size_t at = 0;
    for (size_t i = start; i < size && at < runtime::archive_name_max; ++i)
        name[at++] = names::upper(path[i]);
    name[at] = '\0';
}

bool same(const char* a, const char* b) { return names::same(a, length(a), b, length(b)); }

// The library being written: a new file beside the old one, which takes
// its place at the end.
class Writer {
public:
    explicit Writer(const char* library) : library_(library) {}
    ~Writer() {
        if (open_) {
            close(handle_);
            remove(path_);
        }
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool begin() {
        const size_t folder = names::base_start(library_, length(library_));
        if (folder + 13 >= kPathMax)
            return fail("cannot write ", library_, ": name too long"), false;
        for (size_t i = 0; i < folder; ++i) path_[i] = library_[i];
        for (int n = 0; n < 100; ++n) {
            const char name[] = {'L',
                                 'B',
                                 'R',
                                 'N',
                                 'E',
                                 'W',
                                 static_cast<char>('0' + n / 10),
                                 static_cast<char>('0' + n % 10),
                                 '.',
                                 '$',
                                 '$',
                                 '$',
                                 '\0'};
            for (size_t i = 0; i < sizeof name; ++i) path_[folder + i] = name[i];
            uint16_t error = 0;
            if (create_new(path_, handle_, error)) {
                open_ = true;
                return put_bytes("!<arch>\n", 8);
            }
            // A folder that is there and takes no file is read-only or full,
            // whatever DOS calls it (a CD-ROM drive under DOSBox: no such file).
            if (error == 2 || error == 5 || error == 19)
                return fail("cannot write ", library_,
                            ": its folder takes no new file (read-only or full)"),
                       false;
            if (error != kFileExists)
                return fail("cannot write ", library_, ": ", dos_reason(error)), false;
        }
        return fail("cannot write ", library_, ": no free name for the new file"), false;
    }

    // A member's header; a name of more than 15 bytes is "/" and its offset
    // in the long-name table, which must have been written first.
    bool header(const char* name, uint32_t size, uint32_t long_name_at) {
        char bytes[60];
        __builtin_memset(bytes, ' ', sizeof bytes);
        const size_t name_size = length(name);
        if (name_size <= 15) {
            __builtin_memcpy(bytes, name, name_size);
            bytes[name_size] = '/';
        } else {
            bytes[0] = '/';
            number(bytes + 1, 15, long_name_at);
        }
        number(bytes + 16, 12, 0);
        number(bytes + 28, 6, 0);
        number(bytes + 34, 6, 0);
        __builtin_memcpy(bytes + 40, "100644", 6);
        number(bytes + 48, 10, size);
        bytes[58] = '`';
        bytes[59] = '\n';
        return put_bytes(bytes, sizeof bytes);
    }

    bool long_names_header(uint32_t size) {
        char bytes[60];
        __builtin_memset(bytes, ' ', sizeof bytes);
        bytes[0] = bytes[1] = '/';
        number(bytes + 48, 10, size);
        bytes[58] = '`';
        bytes[59] = '\n';
        return put_bytes(bytes, sizeof bytes);
    }

    // `size` bytes of `from` at `offset`, then the pad byte an odd size takes.
    bool copy(const OpenFile& from, uint32_t offset, uint32_t size, const char* what) {
        static char buffer[1024];
        for (uint32_t done = 0; done < size;) {
            const uint32_t left = size - done;
            const uint16_t part =
                left < sizeof buffer ? static_cast<uint16_t>(left) : sizeof buffer;
            if (!OpenFile::read_at(&from, offset + done, buffer, part))
                return fail("cannot read ", what), false;
            if (!put_bytes(buffer, part)) return false;
            done += part;
        }
        return size % 2 == 0 || put_bytes("\n", 1);
    }

    bool put_bytes(const void* bytes, uint16_t count) {
        bool full = false;
        if (write_all(handle_, bytes, count, full)) return true;
        fail("cannot write ", library_, full ? ": the disk is full" : ": refused by DOS");
        return false;
    }

    // The new file in the old one's place.
    bool finish() {
        close(handle_);
        open_ = false;
        if (exists(library_)) remove(library_);
        if (rename(path_, library_)) return true;
        remove(path_);
        fail("cannot write ", library_, ": the new library cannot take its name");
        return false;
    }

private:
    static void number(char* at, size_t width, uint32_t value) {
        char digits[10];
        size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (size_t i = 0; i < count && i < width; ++i) at[i] = digits[count - 1 - i];
    }

    const char* library_;
    char path_[kPathMax]{};
    uint16_t handle_ = 0;
    bool open_ = false;
};

struct Command {
    char letter;
    const char* library;
    const char* const* names;
    size_t count;
};

// The old library's members, read through `each(member)` until it says
// false; false when the library is damaged (said) or `each` stopped.
template <typename Each>
bool each_member(const OpenFile& file, const char* library, Each each) {
    runtime::ArchiveReader reader(file.source());
    runtime::ArchiveError error;
    if (!reader.open(error) || !reader.check(error)) {
        fail(library, ": damaged library: ", error.message);
        return false;
    }
    runtime::ArchiveMember member;
    for (uint32_t at = reader.first(); reader.next(at, member, error); at = member.next)
        if (!each(member)) return false;
    if (error.failed) {
        fail(library, ": damaged library: ", error.message);
        return false;
    }
    return true;
}

bool is_named(const runtime::ArchiveMember& member, const Command& command, size_t& which) {
    for (size_t i = 0; i < command.count; ++i) {
        char name[runtime::archive_name_max + 1];
        member_name_of(command.names[i], name);
        if (same(member.name, name)) {
            which = i;
            return true;
        }
    }
    return false;
}

uint8_t list(const Command& command) {
    const OpenFile file(command.library);
    if (!file.open) return fail(command.library, ": no such library"), kFailed;
    const bool read = each_member(file, command.library, [](const runtime::ArchiveMember& member) {
        put(kStdout, member.name);
        for (size_t i = member.name_size; i < 13; ++i) write(kStdout, " ", 1);
        put_number(kStdout, member.data_size, 9);
        put(kStdout, "\r\n");
        return true;
    });
    return read ? kDone : kFailed;
}

uint8_t extract(const Command& command) {
    const OpenFile file(command.library);
    if (!file.open) return fail(command.library, ": no such library"), kFailed;
    bool found[kMaxWords] = {};
    uint8_t status = kDone;
    const bool read = each_member(file, command.library, [&](const runtime::ArchiveMember& member) {
        size_t which = 0;
        if (command.count > 0 && !is_named(member, command, which)) return true;
        if (command.count > 0) {
            if (found[which]) return true;
            found[which] = true;
        }
        uint16_t out, error;
        if (!create(member.name, out, error)) {
            fail("cannot write ", member.name, ": ", dos_reason(error));
            status = kFailed;
            return true;
        }
        static char buffer[1024];
        bool ok = true, full = false;
        for (uint32_t done = 0; ok && done < member.data_size;) {
            const uint32_t left = member.data_size - done;
            const uint16_t part =
                left < sizeof buffer ? static_cast<uint16_t>(left) : sizeof buffer;
            ok = OpenFile::read_at(&file, member.data_offset + done, buffer, part) &&
                 write_all(out, buffer, part, full);
            done += part;
        }
        close(out);
        if (!ok) {
            remove(member.name);
            fail("cannot write ", member.name, full ? ": the disk is full" : ": refused by DOS");
            status = kFailed;
        }
        return true;
    });
    if (!read) return kFailed;
    for (size_t i = 0; i < command.count; ++i)
        if (!found[i]) {
            fail("no member ", command.names[i], " in ", command.library);
            status = kFailed;
        }
    return status;
}

// c, r and d: the new library from the old one's members and the files.
uint8_t change(const Command& command) {
    const bool fresh = command.letter == 'c';
    const bool removing = command.letter == 'd';
    const OpenFile old(command.library);
    const bool keep_old = !fresh && old.open;
    if (!fresh && !old.open && (removing || exists(command.library)))
        return fail(command.library, ": no such library"), kFailed;
    if (!removing) {
        for (size_t i = 0; i < command.count; ++i)
            if (!is_regular_file(command.names[i]))
                return fail("cannot read ", command.names[i], ": no such file"), kFailed;
    }
    // Names of more than 15 bytes (from an `ar` made elsewhere) go in a
    // long-name table first; the files' own names are DOS names.
    bool used[kMaxWords] = {};
    uint32_t long_names = 0;
    if (keep_old && !each_member(old, command.library, [&](const runtime::ArchiveMember& member) {
            size_t which = 0;
            const bool named = is_named(member, command, which);
            if ((!removing || !named) && member.name_size > 15) long_names += member.name_size + 2;
            return true;
        }))
        return kFailed;
    Writer writer(command.library);
    if (!writer.begin()) return kFailed;
    if (long_names > 0) {
        if (!writer.long_names_header(long_names)) return kFailed;
        bool ok = each_member(old, command.library, [&](const runtime::ArchiveMember& member) {
            size_t which = 0;
            const bool named = is_named(member, command, which);
            if ((removing && named) || member.name_size <= 15) return true;
            return writer.put_bytes(member.name, static_cast<uint16_t>(member.name_size)) &&
                   writer.put_bytes("/\n", 2);
        });
        if (!ok || (long_names % 2 != 0 && !writer.put_bytes("\n", 1))) return kFailed;
    }
    uint32_t long_name_at = 0;
    if (keep_old && !each_member(old, command.library, [&](const runtime::ArchiveMember& member) {
            size_t which = 0;
            bool named = is_named(member, command, which);
            if (named && used[which]) named = false;
            if (named) used[which] = true;
            if (removing && named) return true;
            const uint32_t at = long_name_at;
            if (member.name_size > 15) long_name_at += member.name_size + 2;
            if (named) {
                const OpenFile file(command.names[which]);
                return file.open && writer.header(member.name, file.size, at) &&
                       writer.copy(file, 0, file.size, command.names[which]);
            }
            return writer.header(member.name, member.data_size, at) &&
                   writer.copy(old, member.data_offset, member.data_size, command.library);
        }))
        return kFailed;
    if (removing) {
        for (size_t i = 0; i < command.count; ++i)
            if (!used[i])
                return fail("no member ", command.names[i], " in ", command.library), kFailed;
    } else {
        for (size_t i = 0; i < command.count; ++i) {
            if (used[i]) continue;
            char name[runtime::archive_name_max + 1];
            member_name_of(command.names[i], name);
            const OpenFile file(command.names[i]);
            if (!file.open) return fail("cannot read ", command.names[i]), kFailed;
            if (!writer.header(name, file.size, 0) ||
                !writer.copy(file, 0, file.size, command.names[i]))
                return kFailed;
            // A second file of the same name replaces the first, as `ar r` does.
            for (size_t j = i + 1; j < command.count; ++j) {
                char other[runtime::archive_name_max + 1];
                member_name_of(command.names[j], other);
                if (same(name, other)) used[i] = true;
            }
        }
    }
    return writer.finish() ? kDone : kFailed;
}

}  // namespace
}  // namespace dos

extern "C" int dos_main() {
    using namespace dos;
    install_trap();
    char raw[kTailRoom];
    const size_t size = command_tail(current_psp(), raw);
    static char tail[kTailRoom + 1];
    __builtin_memcpy(tail, raw, size);
    tail[size] = '\0';
    const char* words[kMaxWords + 2];
    size_t count = 0;
    for (size_t i = 0; i < size;) {
        while (i < size && (tail[i] == ' ' || tail[i] == '\t')) tail[i++] = '\0';
        if (i == size) break;
        if (count == sizeof words / sizeof words[0]) {
            fail("too many names: at most 40 a run");
            remove_trap();
            return kUsage;
        }
        words[count++] = tail + i;
        while (i < size && tail[i] != ' ' && tail[i] != '\t') ++i;
    }
    const char letter =
        count >= 1 && length(words[0]) == 1 ? static_cast<char>(words[0][0] | 0x20) : 0;
    const bool needs_names = letter == 'c' || letter == 'r' || letter == 'd';
    const bool known = needs_names || letter == 't' || letter == 'x';
    if (!known || count < 2 || (needs_names && count < 3) || (letter == 't' && count != 2)) {
        put(kStderr,
            "usage: LBR c LIB FILE... | r LIB FILE... | t LIB | x LIB [MEMBER...] | d LIB "
            "MEMBER...\r\n");
        remove_trap();
        return kUsage;
    }
    const Command command{letter, words[1], words + 2, count - 2};
    uint8_t status;
    switch (letter) {
    case 't': status = list(command); break;
    case 'x': status = extract(command); break;
    default: status = change(command); break;
    }
    remove_trap();
    return status;
}
