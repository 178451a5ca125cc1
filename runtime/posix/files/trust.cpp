#include "runtime/posix/files/trust.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace coblib {

namespace {

constexpr mode_t others_write = S_IWGRP | S_IWOTH;

const char* writers(mode_t mode) { return (mode & S_IWOTH) != 0 ? "anyone" : "its group"; }

bool owned_well(const struct stat& info) { return info.st_uid == 0 || info.st_uid == geteuid(); }

// `folder` names it in the reason; null for the file itself ("it").
bool trusted_entry(const struct stat& info, const char* folder, bool sticky_will_do,
                   Distrust& why) {
    const char* before = folder == nullptr ? "" : "the folder ";
    const char* what = folder == nullptr ? "it" : folder;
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

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The data folder and every folder above it were found trusted: only root
// and the user can have changed them since, so a file there that is no
// link needs only its own check. One that is a link is judged by the file
// it names, as that file found directly would be.
bool taken_from_data_folder(const char* path, const struct stat& file, Distrust& why) {
    struct stat entry;
    if (lstat(path, &entry) == 0 && !S_ISLNK(entry.st_mode) && same_file(entry, file)) {
        return trusted_entry(file, nullptr, false, why);
    }
    char* real = realpath(path, nullptr);
    if (real == nullptr) {
        snprintf(why.text, sizeof why.text, "%s", strerror(errno));
        return false;
    }
    struct stat there;
    bool trusted = false;
    if (stat(real, &there) != 0 || !same_file(there, file)) {
        snprintf(why.text, sizeof why.text, "the file it names, %s, changed while it was checked",
                 real);
    } else {
        // The rule's words after the file they are about.
        auto* rule = static_cast<Distrust*>(malloc(sizeof(Distrust)));
        trusted = rule != nullptr && trusted_file(real, file, *rule);
        const int at =
            trusted ? -1 : snprintf(why.text, sizeof why.text, "the file it names, %s: ", real);
        if (at > 0 && static_cast<size_t>(at) < sizeof why.text) {
            const char* words = rule != nullptr ? rule->text : strerror(ENOMEM);
            const size_t room = sizeof why.text - static_cast<size_t>(at) - 1;
            const size_t size = strnlen(words, room);
            memcpy(why.text + at, words, size);
            why.text[at + size] = '\0';
        }
        free(rule);
    }
    free(real);
    return trusted;
}

}  // namespace

bool may_take(const char* path, const struct stat& file, const char* data_folder, Distrust& why) {
    const char* slash = strrchr(path, '/');
    const size_t folder_size = slash == nullptr ? 0 : static_cast<size_t>(slash - path);
    if (data_folder != nullptr && slash != nullptr && strlen(data_folder) == folder_size &&
        memcmp(path, data_folder, folder_size) == 0) {
        return taken_from_data_folder(path, file, why);
    }
    if (owned_well(file)) return true;
    // Rare, and on the heap: a path's room on the stack of every search would cost a page.
    char* folder = slash == nullptr   ? strdup(".")
                   : folder_size == 0 ? strdup("/")
                                      : strndup(path, folder_size);
    struct stat info;
    const bool loose =
        folder == nullptr || stat(folder, &info) != 0 || (info.st_mode & S_IWOTH) != 0;
    free(folder);
    if (!loose) return true;
    snprintf(why.text, sizeof why.text,
             "it is owned by user %u, neither root nor you, in a folder anyone may write to",
             static_cast<unsigned>(file.st_uid));
    return false;
}

}  // namespace coblib
