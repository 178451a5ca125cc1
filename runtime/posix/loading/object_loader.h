#pragma once
// Shared objects handed to the loader by their own path, with no descriptor
// kept for them: what the loader mapped is checked afterwards against the
// file that was checked (device and inode).

#include <sys/stat.h>
#include <sys/types.h>

namespace coblib {

struct FileIdentity {
    dev_t device;
    ino_t inode;
};

inline FileIdentity identity_of(const struct stat& info) {
    return FileIdentity{info.st_dev, info.st_ino};
}
inline bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
}

// How a load is kept from waiting on a FIFO renamed over the file checked:
// not at all (a folder no one else can write), by a timer from the start
// (an object whose loading runs no code but the run-time's own), or by a
// timer only once the file's folder changes under the load and the path
// names another file (a module, whose constructors the load runs: a timer
// would cut their system calls short).
enum class FifoGuard { none, timer, on_change };

// The loader's answer for an object it already holds under a name: which
// file that object was loaded from, as far as the run-time knows.
using KnownIdentity = bool (*)(void* handle, FileIdentity& identity);

// Loads the file at `path` that `expected` identifies. The loader takes a
// path it already knows for the object it loaded under that name, which may
// be another file by now: such an object is used only when `known` says it
// is the same file, and the path is otherwise spelt anew until the loader
// opens the file itself. Unless `guard` is none, a FIFO put in the file's
// place keeps the loader waiting two seconds at most. Null, with `why` set,
// when the file is not the one checked or the loader refuses it.
void* load_checked(const char* path, const FileIdentity& expected, int flags, KnownIdentity known,
                   FifoGuard guard, const char*& why);

// Loads the anonymous file `fd` by its /proc/PID/fd path and closes it.
// The loader knows the object by that path for as long as it holds it, so
// no later file is loaded by it: the number stays reserved until
// release_anonymous_name. `name` is set to the number the path names.
void* load_anonymous(int fd, int flags, int& name, const char*& why);
void release_anonymous_name(int name);

}  // namespace coblib
