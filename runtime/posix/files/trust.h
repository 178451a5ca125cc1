#pragma once
// Whether a file or folder may be trusted as code, or as a place code is
// looked for: what it is, its folder and every folder above it up to the
// root are owned by root or by the user the run-time runs as, and writable
// by no one else (ssh's rule for the files it trusts). A folder above may
// be writable by others when it has the sticky bit, as /tmp has: no one else
// can then rename or remove what root or the user owns in it, so nothing
// below it can be swapped. A folder in which names are looked up must not
// be writable by others at all, sticky or not: anyone could add a name.

#include <limits.h>
#include <sys/stat.h>

namespace coblib {

// Which rule refused it, naming the folder where one did.
struct Distrust {
    char text[PATH_MAX + 96];
};

// `real`: an absolute path with no symbolic links, as realpath gives;
// `file`: what fstat told of the file opened there.
bool trusted_file(const char* real, const struct stat& file, Distrust& why);

// Every folder above `real`'s last part, the root included: once they hold,
// no one but root and the user can put another file or folder at `real`.
bool trusted_folders_above(const char* real, Distrust& why);

// For a folder whose entries are looked up by name.
bool trusted_folder(const char* real, Distrust& why);

// Whether a file found at `path` and opened (`file`: what fstat told of it)
// may be taken as code. From the run-time's `data_folder` (its real path,
// trusted; null when there is none) it must be trusted_file by its real
// path, a symbolic link followed; from a folder anyone may write to, sticky
// or not, it must be root's or the user's, as the kernel's protected_regular
// asks of files opened there. `why` names the real file where it is not `path`.
bool may_take(const char* path, const struct stat& file, const char* data_folder, Distrust& why);

}  // namespace coblib
