#include "runtime/posix/search/trust.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace coblib {

namespace {

// Write access for the group counts as well: mode 0775 is refused as 0777 is, while 0755 passes.
constexpr mode_t others_write = S_IWGRP | S_IWOTH;

const char* writers(mode_t mode) { return (mode & S_IWOTH) != 0 ? "anyone" : "its group"; }

bool owned_well(const struct stat& info) { return info.st_uid == 0 || info.st_uid == geteuid(); }

// `folder` names it in the reason; null for the file itself ("it").
bool trusted_entry(const struct stat& info, const char* folder, bool sticky_will_do,
                   Distrust& why) {
    const char* before = folder == nullptr ? "" : "the folder ";
    const char* what = folder == nullptr ? "it" : folder;
    // The owner comes before the mode, since an owner can change the mode at will: 0755 does not
    // help a folder that belongs to another user.
    if (!owned_well(info)) {
        snprintf(why.text, sizeof why.text, "%s%s is owned by user %u, neither root nor you",
                 before, what, static_cast<unsigned>(info.st_uid));
        return false;
    }
    if ((info.st_mode & others_write) == 0) return true;
    if (sticky_will_do && (info.st_mode & S_ISVTX) != 0) return true;
    snprintf(why.text, sizeof why.text, "%s%s may be written by %s%s", before, what,
             writers(info.st_mode), sticky_will_do ? " and has no sticky bit" : "");
    return false;
}

}  // namespace

bool trusted_folders_above(const char* real, Distrust& why) {
    const size_t size = strlen(real);
    if (size == 0 || size >= PATH_MAX || real[0] != '/') {
        snprintf(why.text, sizeof why.text, "its real path is not absolute");
        return false;
    }
    // Cut down in place on the heap, not in a path's room on a launch's stack.
    char* folder = strdup(real);
    if (folder == nullptr) {
        snprintf(why.text, sizeof why.text, "%s", strerror(ENOMEM));
        return false;
    }
    bool trusted = false;
    while (true) {
        char* slash = strrchr(folder, '/');
        if (slash == folder) {
            folder[1] = '\0';
        } else {
            *slash = '\0';
        }
        // Not followed: a link put in since the path was found real would
        // pass for the folder it names, and could be pointed elsewhere later.
        struct stat info;
        if (lstat(folder, &info) != 0) {
            snprintf(why.text, sizeof why.text, "the folder %s: %s", folder, strerror(errno));
            break;
        }
        if (!S_ISDIR(info.st_mode)) {
            snprintf(why.text, sizeof why.text, "%s is no longer a folder", folder);
            break;
        }
        if (!trusted_entry(info, folder, true, why)) break;
        if (folder[1] == '\0') {
            trusted = true;
            break;
        }
    }
    free(folder);
    return trusted;
}

bool trusted_file(const char* real, const struct stat& file, Distrust& why) {
    return trusted_entry(file, nullptr, false, why) && trusted_folders_above(real, why);
}

bool trusted_folder(const char* real, Distrust& why) {
    struct stat info;
    if (stat(real, &info) != 0) {
        snprintf(why.text, sizeof why.text, "%s", strerror(errno));
        return false;
    }
    return trusted_entry(info, real, false, why) && trusted_folders_above(real, why);
}

}  // namespace coblib
