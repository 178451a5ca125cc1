#include "runtime/posix/loading/member_cache.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "runtime/posix/loading/anonymous_file.h"
#include "runtime/posix/loading/cache_entry_name.h"
#include "runtime/posix/loading/checked_file.h"
#include "runtime/posix/room.h"
#include "runtime/posix/files/trust.h"
#include "runtime/posix/trace.h"

namespace coblib {

namespace {

constexpr long long nanoseconds = 1000000000LL;
constexpr time_t day = 24 * 60 * 60;
// Entries not used for this long are removed, and the oldest go first
// while the folder holds more than its cap; at most once a day.
constexpr time_t unused_for = 30 * day;
constexpr long long size_cap = 256LL << 20;
constexpr const char* stamp_name = ".cleaned";
constexpr const char* temporary_prefix = ".tmp-";

enum class State { unknown, on, off };
State state = State::unknown;
int folder = -1;
uid_t user = 0;
// When the cache was opened: the run's now for the clean-up and the marks of use.
time_t opened_at = 0;
// The folder's path, ending in a slash.
Path folder_path;
size_t folder_path_size = 0;

bool traced() { return trace::on(trace::cache); }

// Whole seconds are all the clean-up and the marks of use need. Asked of
// the kernel itself: only libcob reads the vDSO's clock in a launch, and a
// first read there faults in two pages, which costs more than this call.
time_t now_in_seconds() {
    struct timespec now;
    return syscall(SYS_clock_gettime, CLOCK_REALTIME_COARSE, &now) == 0 ? now.tv_sec : 0;
}

void turn_off(const char* why) {
    if (traced()) trace::say("member cache off for this run: %s", why);
    if (folder >= 0) close(folder);
    folder = -1;
    state = State::off;
}

bool joined(Path& out, const char* a, const char* b) {
    const size_t a_size = strlen(a), b_size = strlen(b);
    if (a_size + b_size >= sizeof out.text) return false;
    memcpy(out.text, a, a_size);
    memcpy(out.text + a_size, b, b_size + 1);
    return true;
}

// `b` after what `out` holds; false when it does not fit.
bool appended(Path& out, const char* b) {
    const size_t at = strlen(out.text), b_size = strlen(b);
    if (at + b_size >= sizeof out.text) return false;
    memcpy(out.text + at, b, b_size + 1);
    return true;
}

// Where the cache is to be, built in `path`; false, with `why` set, when
// there is to be none. `made_with_parent`: the folder above is made with
// it, as a user's cache folder is. No other path's room: this is under
// the first load of a launch.
bool cache_folder(Path& path, bool& made_with_parent, const char*& why) {
    made_with_parent = false;
    const char* named = getenv("COBLIB_CACHE");
    if (named != nullptr && named[0] != '\0') {
        if (strcasecmp(named, "off") == 0) {
            why = "COBLIB_CACHE=off";
            return false;
        }
        // A bare name that is no folder here is a mistyped word, not a
        // folder to make in the application's folder.
        struct stat there;
        if (strchr(named, '/') == nullptr && stat(named, &there) != 0) {
            trace::say("COBLIB_CACHE=%s: neither a word it knows (off) nor a folder here; "
                       "the member cache is off for this run", named);
            why = "COBLIB_CACHE names no folder";
            return false;
        }
        if (named[0] == '/') return joined(path, named, "");
        // A program may change the current folder; the cache stays where it was named.
        if (getcwd(path.text, sizeof path.text) == nullptr) {
            why = strerror(errno);
            return false;
        }
        return appended(path, "/") && appended(path, named);
    }
    const char* xdg = getenv("XDG_CACHE_HOME");
    const char* home = getenv("HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        if (!joined(path, xdg, "")) return false;
    } else if (home != nullptr && home[0] == '/') {
        if (!joined(path, home, "/.cache")) return false;
    } else {
        why = "no HOME";
        return false;
    }
    made_with_parent = true;
    return appended(path, "/launcher");
}

// Made on the first run only.
bool make_folder(Path& path, bool with_parent) {
    if (with_parent) {
        char* slash = strrchr(path.text, '/');
        *slash = '\0';
        mkdir(path.text, 0700);
        *slash = '/';
    }
    return mkdir(path.text, 0700) == 0 || errno == EEXIST;
}

// Why the folders above the cache cannot be trusted, kept for the trace.
Distrust* distrust = nullptr;

// Whether no one but root and the user can change what `real` names:
// every folder above it follows the rule for the folders above code (trust.h).
bool trusted_above(const char* real, const char*& why) {
    if (distrust == nullptr) distrust = static_cast<Distrust*>(malloc(sizeof(Distrust)));
    if (distrust == nullptr) {
        why = strerror(ENOMEM);
        return false;
    }
    if (trusted_folders_above(real, *distrust)) return true;
    why = distrust->text;
    return false;
}

// The real path of the folder that holds `path`'s last part, on the heap;
// null, with errno set, when there is none.
char* real_folder_above(char* path) {
    char* slash = strrchr(path, '/');
    if (slash == path) return realpath("/", nullptr);
    *slash = '\0';
    char* real = realpath(path, nullptr);
    const int failure = errno;
    *slash = '/';
    errno = failure;
    return real;
}

// Before a cache folder is made: the nearest folder above it that is
// there, and every one above that, must be trusted, so that no folder is
// made where it would not be used (root's run with a user's HOME).
bool may_make(Path& path, bool with_parent, const char*& why) {
    char* real = real_folder_above(path.text);
    if (real == nullptr && errno == ENOENT && with_parent) {
        char* slash = strrchr(path.text, '/');
        *slash = '\0';
        real = real_folder_above(path.text);
        const int failure = errno;
        *slash = '/';
        errno = failure;
    }
    if (real == nullptr) {
        why = strerror(errno);
        return false;
    }
    // `real` is checked as the folder above one made in it.
    const size_t size = strlen(real);
    char* below = static_cast<char*>(realloc(real, size + 3));
    if (below == nullptr) {
        free(real);
        why = strerror(ENOMEM);
        return false;
    }
    memcpy(below + size, size == 1 ? "x" : "/x", size == 1 ? 2 : 3);
    const bool trusted = trusted_above(below, why);
    free(below);
    return trusted;
}

// The cache folder opened (`opened`) is then known by its real path, in
// folder_path: with every folder above it trusted, no one else can put
// another file under an entry's path, so what is loaded by that path is
// the entry that was checked.
bool known_by_real_path(const struct stat& opened, const char*& why) {
    // A path with no link on the way is its own real path: the folders
    // above it are checked without a readlink of each.
    if (!trusted_above(folder_path.text, why)) {
        char* real = realpath(folder_path.text, nullptr);
        const size_t size = real == nullptr ? 0 : strlen(real);
        if (size == 0 || size >= sizeof folder_path.text - 1 || real[0] != '/') {
            free(real);
            why = "its folder's real path cannot be told";
            return false;
        }
        memcpy(folder_path.text, real, size + 1);
        free(real);
        if (!trusted_above(folder_path.text, why)) return false;
    }
    // The folders above hold still now: what the path names is the folder checked.
    struct stat there;
    if (lstat(folder_path.text, &there) != 0 || there.st_dev != opened.st_dev ||
        there.st_ino != opened.st_ino) {
        why = "its folder was moved while it was checked";
        return false;
    }
    return true;
}

void clean_up_if_due();

bool open_cache() {
    if (state != State::unknown) return state == State::on;
    state = State::off;
    // Built where it is kept; the slash after it is added once it is checked.
    Path& path = folder_path;
    bool made_with_parent = false;
    const char* why = "its folder's name does not fit a path";
    if (!cache_folder(path, made_with_parent, why)) {
        turn_off(why);
        return false;
    }
    int fd = open(path.text, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if (!may_make(path, made_with_parent, why)) {
            turn_off(why);
            return false;
        }
        if (!make_folder(path, made_with_parent)) {
            turn_off(strerror(errno));
            return false;
        }
        fd = open(path.text, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    struct stat info;
    struct statvfs mount;
    if (fd < 0 || fstat(fd, &info) != 0 || fstatvfs(fd, &mount) != 0) {
        turn_off(strerror(errno));
        if (fd >= 0) close(fd);
        return false;
    }
    folder = fd;
    user = geteuid();
    const char* refused = nullptr;
    if (info.st_uid != user) refused = "its folder is another user's";
    else if ((info.st_mode & 07777) != 0700) refused = "its folder's mode is not 0700";
    else if ((mount.f_flag & ST_NOEXEC) != 0) refused = "its folder is on a file system mounted noexec";
    else if ((mount.f_flag & ST_RDONLY) != 0) refused = "its folder is on a read-only file system";
    else if (known_by_real_path(info, refused) && !appended(folder_path, "/")) {
        refused = "its folder's name does not fit a path";
    }
    if (refused != nullptr) {
        turn_off(refused);
        return false;
    }
    folder_path_size = strlen(folder_path.text);
    opened_at = now_in_seconds();
    state = State::on;
    if (traced()) {
        trace::say("member cache in %.*s", static_cast<int>(folder_path_size - 1), folder_path.text);
    }
    clean_up_if_due();
    return true;
}

// No tick is longer than that of a file system stamping whole seconds.
constexpr long long longest_granularity = 2 * nanoseconds;

// The tick of the clock that stamps files: the kernel's coarse clock, or a
// whole second where the library's times show no fraction of one.
long long granularity_of(const struct stat& library) {
    if (library.st_mtim.tv_nsec == 0 && library.st_ctim.tv_nsec == 0) return longest_granularity;
    struct timespec tick;
    long long twice = 0;
    if (clock_getres(CLOCK_REALTIME_COARSE, &tick) == 0) {
        twice = 2 * (tick.tv_sec * nanoseconds + tick.tv_nsec);
    }
    if (twice > longest_granularity) return longest_granularity;
    return twice > 10000000 ? twice : 10000000;
}

// An entry written long after its library last changed is trusted without
// asking the clock its tick: a launch's hit then reads no clock for it.
bool written_well_after_change(const struct timespec& written, const struct stat& library) {
    return written_after_change(written, library.st_ctim, longest_granularity) ||
           written_after_change(written, library.st_ctim, granularity_of(library));
}

bool usable(const struct stat& entry, const ProgramImage& image) {
    return S_ISREG(entry.st_mode) && entry.st_uid == user &&
           (entry.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           static_cast<uint64_t>(entry.st_size) == image.size &&
           written_well_after_change(entry.st_mtim, image.library_state);
}

// Relatime and noatime mounts keep access times loosely: an entry in use is
// marked so once a day, for the clean-up. The moment the cache was opened
// stands for now: a run would have to last weeks for a mark to come too
// late, and an entry removed under a run that has it loaded is only written
// again by the next.
void mark_used(const char* name, const struct stat& entry) {
    if (entry.st_atim.tv_sec > opened_at - day) return;
    const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    utimensat(folder, name, times, AT_SYMLINK_NOFOLLOW);
}

enum class Written { yes, lost_race, no };

// Writes the entry under a name only once it is whole: an anonymous file
// linked in, or, where the file system has none, a temporary name renamed.
Written write_entry(const ProgramImage& image, const char* name, const struct timespec& started,
                    FileIdentity& identity) {
    static unsigned serial = 0;
    char temporary[64] = "";
    int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0500);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        snprintf(temporary, sizeof temporary, "%s%d-%u", temporary_prefix, static_cast<int>(getpid()),
                 serial++);
        fd = openat(folder, temporary, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0500);
    }
    if (fd < 0) {
        turn_off(strerror(errno));
        return Written::no;
    }
    const char* why = "";
    const bool copied = copy_member_to(image, fd, why);
    // The entry carries the moment its bytes were read, for the racy rule.
    const struct timespec times[2] = {started, started};
    struct stat info;
    bool linked = false;
    int failure = 0;
    if (copied && futimens(fd, times) == 0 && fstat(fd, &info) == 0) {
        if (temporary[0] == '\0') {
            char path[32];
            snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
            linked = linkat(AT_FDCWD, path, folder, name, AT_SYMLINK_FOLLOW) == 0;
        } else {
            linked = linkat(folder, temporary, folder, name, 0) == 0;
        }
        failure = errno;
    } else {
        failure = errno;
    }
    if (temporary[0] != '\0') unlinkat(folder, temporary, 0);
    close(fd);
    if (linked) {
        identity = identity_of(info);
        return Written::yes;
    }
    if (copied && failure == EEXIST) return Written::lost_race;
    // A library changed underneath is the library's doing, not the cache's.
    if (!copied && !unchanged_since(image.fd, image.library_state)) return Written::no;
    turn_off(copied ? strerror(failure) : why);
    return Written::no;
}

struct Kept {
    time_t used;
    long long size;
    size_t name_at;
};

int older_first(const void* a, const void* b) {
    const time_t x = static_cast<const Kept*>(a)->used, y = static_cast<const Kept*>(b)->used;
    return x < y ? -1 : x > y ? 1 : 0;
}

// Removes the entries not used for a month, temporary files left by a run
// that was killed, and, while the folder holds more than its cap, the
// entries used longest ago.
void clean_up() {
    const int listing_fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listing_fd >= 0 ? fdopendir(listing_fd) : nullptr;
    if (listing == nullptr) {
        if (listing_fd >= 0) close(listing_fd);
        return;
    }
    const time_t now = opened_at;
    Kept* kept = nullptr;
    size_t kept_count = 0, kept_room = 0;
    char* names = nullptr;
    size_t names_size = 0, names_room = 0;
    long long total = 0;
    while (const dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        struct stat info;
        if (name[0] == '.' && (name[1] == '\0' || strcmp(name, "..") == 0)) continue;
        if (strcmp(name, stamp_name) == 0 || fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (strncmp(name, temporary_prefix, strlen(temporary_prefix)) == 0) {
            if (info.st_mtime < now - 60 * 60) unlinkat(folder, name, 0);
            continue;
        }
        if (!S_ISREG(info.st_mode)) continue;
        const time_t used = info.st_atime > info.st_mtime ? info.st_atime : info.st_mtime;
        if (used < now - unused_for) {
            unlinkat(folder, name, 0);
            continue;
        }
        const size_t name_size = strlen(name) + 1;
        if (!reserve(kept, kept_room, kept_count + 1, 256) ||
            !reserve(names, names_room, names_size + name_size, 16384)) {
            break;
        }
        memcpy(names + names_size, name, name_size);
        kept[kept_count++] = Kept{used, static_cast<long long>(info.st_size), names_size};
        names_size += name_size;
        total += info.st_size;
    }
    closedir(listing);
    if (total > size_cap) {
        qsort(kept, kept_count, sizeof *kept, older_first);
        for (size_t i = 0; i < kept_count && total > size_cap; ++i) {
            if (unlinkat(folder, names + kept[i].name_at, 0) == 0) total -= kept[i].size;
        }
    }
    free(kept);
    free(names);
}

void clean_up_if_due() {
    struct stat stamp;
    if (fstatat(folder, stamp_name, &stamp, AT_SYMLINK_NOFOLLOW) == 0 &&
        stamp.st_mtime > opened_at - day) {
        return;
    }
    // The stamp first: runs started meanwhile leave the clean-up to this one.
    const int fd = openat(folder, stamp_name, O_CREAT | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    futimens(fd, nullptr);
    close(fd);
    clean_up();
}

}  // namespace

const char* cached_member(const ProgramImage& image, FileIdentity& identity) {
    if (!open_cache()) return nullptr;
    char name[NAME_MAX + 1];
    const size_t name_size =
        cache_entry_name(image.library_state, image.start, image.size, image.file, image.file_size, name)
            ? strlen(name)
            : 0;
    if (name_size == 0 || folder_path_size + name_size >= sizeof folder_path.text) return nullptr;
    // After the folder's path, in the buffer that keeps it: no other path's room.
    memcpy(folder_path.text + folder_path_size, name, name_size + 1);
    const char* entry = folder_path.text;
    for (int tries = 0; tries < 2; ++tries) {
        struct stat info;
        if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            if (usable(info, image)) {
                mark_used(name, info);
                identity = identity_of(info);
                if (traced()) trace::say("member cache hit for %s: %s", image.file, entry);
                return entry;
            }
            // Cut, of another size, another user's, or written too soon: written anew.
            if (unlinkat(folder, name, 0) != 0 && errno != ENOENT) {
                turn_off(strerror(errno));
                return nullptr;
            }
        } else if (errno != ENOENT) {
            turn_off(strerror(errno));
            return nullptr;
        }
        struct timespec started;
        clock_gettime(CLOCK_REALTIME, &started);
        if (!written_after_change(started, image.library_state.st_ctim,
                                  granularity_of(image.library_state))) {
            if (traced()) {
                trace::say("member cache not written for %s: its library changed just now",
                           image.file);
            }
            return nullptr;
        }
        const Written written = write_entry(image, name, started, identity);
        if (written == Written::yes) {
            if (traced()) trace::say("member cache miss for %s: written to %s", image.file, entry);
            return entry;
        }
        if (written == Written::no) return nullptr;
    }
    return nullptr;
}

}  // namespace coblib
