#pragma once
// The per-user cache of library members: each member is written once into a
// folder of the user's own, and loaded or executed from there by its path,
// so that a launch or a CALL neither copies it again nor holds a descriptor
// for it. $COBLIB_CACHE names the folder ("off": none), else
// $XDG_CACHE_HOME/launcher, else ~/.cache/launcher; it must be the user's,
// with mode 0700, on a file system that may run programs. An entry is named
// by its library's identity (device, inode, size, modification and change
// times) and the member's name, offset and size, and is used only when it is
// a regular file of the user's that no one else may write to, of exactly the
// member's size, written at least one timestamp tick after the library last
// changed. Whatever goes wrong, the caller copies the member into an
// anonymous file as it would without a cache.

#include <time.h>

#include "runtime/posix/files/paths.h"
#include "runtime/posix/loading/member_index.h"
#include "runtime/posix/loading/object_loader.h"
#include "runtime/posix/loading/program_image.h"

namespace coblib {

// The entry for the member `image`, written now when there is none: its
// path, good until the next call, and the file it names. Null when the
// member is to be copied out instead; a failure of the cache itself turns
// it off for the rest of the run.
const char* cached_member(const ProgramImage& image, FileIdentity& identity);

// A library of many members has its member index kept in the cache beside
// its entries: one read of the index then opens it, where the walk of its
// headers reads each of them.
//
// The member index of the library `library` describes, as an earlier run
// kept it, read into `index`; false, with `index` empty, when there is
// none to trust. `path` is for the trace.
bool cached_member_index(const struct stat& library, const char* path, MemberIndex& index);

// Keeps `index`, read from the library at `path` (absolute) starting at
// `read_at`, for later runs; quietly not when it cannot be.
void keep_member_index(const struct stat& library, const char* path, const MemberIndex& index,
                       const struct timespec& read_at);

// Whether an entry written at `written` (the moment its library's bytes
// were read) is to be trusted for a library last changed at `changed`: a
// library rewritten within the same tick of its file system's clock keeps
// its size and times, and a later run would take the entry for the new bytes.
inline bool written_after_change(const struct timespec& written, const struct timespec& changed,
                                 long long granularity_ns) {
    const long long apart =
        (static_cast<long long>(written.tv_sec) - changed.tv_sec) * 1000000000LL +
        (written.tv_nsec - changed.tv_nsec);
    return apart >= granularity_ns;
}

}  // namespace coblib
