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

#include "runtime/posix/files/paths.h"
#include "runtime/posix/files/trust.h"
#include "runtime/posix/loading/anonymous_file.h"
#include "runtime/posix/loading/cache_entry_name.h"
#include "runtime/posix/loading/checked_file.h"
#include "runtime/posix/room.h"
#include "runtime/posix/run_state.h"
#include "runtime/posix/trace.h"

namespace coblib {

namespace {

constexpr long long nanoseconds = 1000000000LL;
constexpr time_t day = 24 * 60 * 60;
// Entries not used for this long are removed at most once a day; the
// folder is kept under its cap as entries are written.
constexpr time_t unused_for = 30 * day;
constexpr long long size_cap = 256LL << 20;
constexpr const char* stamp_name = ".cleaned";
constexpr const char* temporary_prefix = ".tmp-";
constexpr const char* tag_name = "CACHEDIR.TAG";

using member_cache::Status;

member_cache::State& cache() { return run_state().member_cache; }
member_cache::Ledger& ledger() { return cache().ledger; }
int folder() { return cache().folder; }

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
    if (cache().folder_open) close(folder());
    cache().folder_open = false;
    cache().folder = -1;
    cache().status = Status::off;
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
            trace::say(
                "COBLIB_CACHE=%s: neither a word it knows (off) nor a folder here; "
                "the member cache is off for this run",
                named);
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
bool make_folder(Path& path, bool with_parent, bool& made) {
    if (with_parent) {
        char* slash = strrchr(path.text, '/');
        *slash = '\0';
        mkdir(path.text, 0700);
        *slash = '/';
    }
    made = mkdir(path.text, 0700) == 0;
    return made || errno == EEXIST;
}

// Backup tools pass over a folder so marked (the Cache Directory Tagging convention).
void tag_folder() {
    static const char tag[] =
        "Signature: 8a477f597d28d172789f06886806bc55\n"
        "# This file is a cache directory tag created by the launcher's run-time.\n"
        "# Its member cache: every file here is written again when it is missing.\n";
    const int fd =
        openat(folder(), tag_name, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (write(fd, tag, sizeof tag - 1) != static_cast<ssize_t>(sizeof tag - 1))
        unlinkat(folder(), tag_name, 0);
    close(fd);
}

// Whether no one but root and the user can change what `real` names:
// every folder above it follows the rule for the folders above code (trust.h).
bool trusted_above(const char* real, const char*& why) {
    Distrust*& distrust = cache().distrust;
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
    if (!trusted_above(cache().folder_path.text, why)) {
        char* real = realpath(cache().folder_path.text, nullptr);
        const size_t size = real == nullptr ? 0 : strlen(real);
        if (size == 0 || size >= sizeof cache().folder_path.text - 1 || real[0] != '/') {
            free(real);
            why = "its folder's real path cannot be told";
            return false;
        }
        memcpy(cache().folder_path.text, real, size + 1);
        free(real);
        if (!trusted_above(cache().folder_path.text, why)) return false;
    }
    // The folders above hold still now: what the path names is the folder checked.
    struct stat there;
    if (lstat(cache().folder_path.text, &there) != 0 || there.st_dev != opened.st_dev ||
        there.st_ino != opened.st_ino) {
        why = "its folder was moved while it was checked";
        return false;
    }
    return true;
}

void clean_up_if_due();

bool open_cache() {
    if (cache().status != Status::unknown) return cache().status == Status::on;
    cache().status = Status::off;
    // Built where it is kept; the slash after it is added once it is checked.
    Path& path = cache().folder_path;
    bool made_with_parent = false;
    const char* why = "its folder's name does not fit a path";
    if (!cache_folder(path, made_with_parent, why)) {
        turn_off(why);
        return false;
    }
    bool made = false;
    int fd = open(path.text, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if (!may_make(path, made_with_parent, why)) {
            turn_off(why);
            return false;
        }
        if (!make_folder(path, made_with_parent, made)) {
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
    cache().folder = fd;
    cache().folder_open = true;
    cache().user = geteuid();
    const char* refused = nullptr;
    if (info.st_uid != cache().user) refused = "its folder is another user's";
    else if ((info.st_mode & 07777) != 0700) refused = "its folder's mode is not 0700";
    else if ((mount.f_flag & ST_NOEXEC) != 0)
        refused = "its folder is on a file system mounted noexec";
    else if ((mount.f_flag & ST_RDONLY) != 0) refused = "its folder is on a read-only file system";
    else if (known_by_real_path(info, refused) && !appended(cache().folder_path, "/")) {
        refused = "its folder's name does not fit a path";
    }
    if (refused != nullptr) {
        turn_off(refused);
        return false;
    }
    cache().folder_path_size = strlen(cache().folder_path.text);
    cache().opened_at = now_in_seconds();
    cache().status = Status::on;
    if (made) tag_folder();
    if (traced()) {
        trace::say("member cache in %.*s", static_cast<int>(cache().folder_path_size - 1),
                   cache().folder_path.text);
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
    return S_ISREG(entry.st_mode) && entry.st_uid == cache().user &&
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
    if (entry.st_atim.tv_sec > cache().opened_at - day) return;
    const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    utimensat(folder(), name, times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

struct member_cache::Kept {
    time_t used;
    long long size;
    size_t name_at;
    bool superseded;
};

namespace {

using member_cache::Kept;

// What a file of `size` bytes will take, in blocks of 4 KiB.
long long on_disk(uint64_t size) { return static_cast<long long>((size + 4095) / 4096) * 4096; }

// What a file counts for under the cap: what it takes of the disk, since a
// folder of small entries takes more than their sizes add up to, and at
// least its size in blocks.
long long on_disk(const struct stat& info) {
    const long long taken = static_cast<long long>(info.st_blocks) * 512;
    const long long held = on_disk(static_cast<uint64_t>(info.st_size));
    return taken > held ? taken : held;
}

bool add_to_ledger(const char* name, time_t used, long long size) {
    const size_t name_size = strlen(name) + 1;
    if (!reserve(ledger().kept, ledger().room, ledger().count + 1, 256) ||
        !reserve(ledger().names, ledger().names_room, ledger().names_size + name_size, 16384)) {
        return false;
    }
    memcpy(ledger().names + ledger().names_size, name, name_size);
    ledger().kept[ledger().count++] = Kept{used, size, ledger().names_size, false};
    ledger().names_size += name_size;
    ledger().total += size;
    return true;
}

const char* kept_name(const Kept& kept) { return ledger().names + kept.name_at; }

int removal_order(const void* a, const void* b) {
    const Kept& x = *static_cast<const Kept*>(a);
    const Kept& y = *static_cast<const Kept*>(b);
    if (x.superseded != y.superseded) return x.superseded ? -1 : 1;
    return x.used < y.used ? -1 : x.used > y.used ? 1 : 0;
}

// An index saved for a library, or the record of a library's path, holds
// the library's path first: 2 bytes of size, lowest first, then the path.
constexpr size_t path_size_bytes = 2;

// Whether the library an index or a record was saved for is, at its path,
// still the file its name says; a library rewritten, replaced or removed
// since has left its entries of no use.
bool still_there(const char* record_name) {
    const int fd = openat(folder(), record_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;
    uint8_t head[path_size_bytes + PATH_MAX];
    const ssize_t got = read(fd, head, sizeof head);
    close(fd);
    if (got < static_cast<ssize_t>(path_size_bytes)) return true;
    const size_t size = head[0] | static_cast<size_t>(head[1]) << 8;
    if (size == 0 || size >= PATH_MAX || size > static_cast<size_t>(got) - path_size_bytes)
        return true;
    char path[PATH_MAX];
    memcpy(path, head + path_size_bytes, size);
    path[size] = '\0';
    if (path[0] != '/' || strlen(path) != size) return true;
    struct stat library;
    char name[NAME_MAX + 1];
    if (stat(path, &library) != 0) return errno != ENOENT && errno != ENOTDIR;
    const size_t part = library_part_size(record_name);
    return cache_index_name(library, name) && strncmp(name, record_name, part) == 0 &&
           name[part] == '-';
}

void mark_superseded() {
    for (size_t i = 0; i < ledger().count; ++i) {
        const char* name = kept_name(ledger().kept[i]);
        const CacheName kind = kind_of_cache_name(name);
        if ((kind != CacheName::index && kind != CacheName::library) || still_there(name)) continue;
        const size_t library_size = library_part_size(name);
        for (size_t j = 0; j < ledger().count; ++j) {
            const char* other = kept_name(ledger().kept[j]);
            if (strncmp(other, name, library_size) == 0 && other[library_size] == '-') {
                ledger().kept[j].superseded = true;
            }
        }
    }
}

// Reads the cache's names from its folder; removes temporary files left by
// a run that was killed and, for the day's clean-up, the entries not used
// for a month. Whatever else the folder holds is left alone and not counted.
void read_ledger(bool age_out) {
    ledger().read = true;
    const int listing_fd = openat(folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listing_fd >= 0 ? fdopendir(listing_fd) : nullptr;
    if (listing == nullptr) {
        if (listing_fd >= 0) close(listing_fd);
        return;
    }
    const time_t now = cache().opened_at;
    while (const dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        const CacheName kind = kind_of_cache_name(name);
        struct stat info;
        const bool mark = strcmp(name, stamp_name) == 0 || strcmp(name, tag_name) == 0;
        if ((kind == CacheName::other && !mark) ||
            fstatat(folder(), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (mark) {
            ledger().total += on_disk(info);
            continue;
        }
        if (kind == CacheName::temporary) {
            if (info.st_mtime < now - 60 * 60) unlinkat(folder(), name, 0);
            continue;
        }
        if (!S_ISREG(info.st_mode)) continue;
        const time_t used = info.st_atime > info.st_mtime ? info.st_atime : info.st_mtime;
        if (age_out && used < now - unused_for) {
            unlinkat(folder(), name, 0);
            continue;
        }
        if (!add_to_ledger(name, used, on_disk(info))) break;
    }
    closedir(listing);
    mark_superseded();
    if (ledger().count > 1)
        qsort(ledger().kept, ledger().count, sizeof *ledger().kept, removal_order);
}

// Removes entries, in their order, until `size` more bytes fit under the
// cap; false when they cannot.
bool make_room(long long size) {
    if (size > size_cap) return false;
    if (!ledger().read) read_ledger(false);
    // The folder's own blocks count too, and grow as names come and go.
    struct stat folder_info;
    if (fstat(folder(), &folder_info) == 0) {
        ledger().total += on_disk(folder_info) - ledger().folder_size;
        ledger().folder_size = on_disk(folder_info);
    }
    size_t removed = 0;
    while (ledger().total + size > size_cap && ledger().next < ledger().count) {
        const Kept& kept = ledger().kept[ledger().next++];
        if (unlinkat(folder(), kept_name(kept), 0) == 0 || errno == ENOENT) {
            ledger().total -= kept.size;
            ++removed;
        }
    }
    if (removed > 0 && traced()) {
        trace::say("member cache: %zu entries removed to keep it under its cap", removed);
    }
    return ledger().total + size <= size_cap;
}

enum class Written { yes, lost_race, no };

constexpr const char* too_big = "it does not fit under the cache's cap";

// What an entry is filled with: false, with `why`, when it could not be.
struct Filling {
    bool (*fill)(const void* context, int fd, const char*& why);
    const void* context;
    uint64_t size;
};

// Writes a file of the cache under `name` only once it is whole: an
// anonymous file linked in, or, where the file system has none, a temporary
// name renamed. `filled` tells whether the content was all written; the
// cache is turned off when the cache itself failed.
Written write_file(const char* name, const struct timespec& started, const Filling& filling,
                   struct stat& info, bool& filled, const char*& why) {
    filled = false;
    why = "";
    if (!make_room(on_disk(filling.size))) {
        why = too_big;
        return Written::no;
    }
    char temporary[64] = "";
    int fd = openat(folder(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0500);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        snprintf(temporary, sizeof temporary, "%s%d-%u", temporary_prefix,
                 static_cast<int>(getpid()), cache().serial++);
        fd = openat(folder(), temporary, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0500);
    }
    if (fd < 0) {
        why = strerror(errno);
        turn_off(why);
        return Written::no;
    }
    filled = filling.fill(filling.context, fd, why);
    // The file carries the moment its bytes were read, for the racy rule.
    const struct timespec times[2] = {started, started};
    bool linked = false;
    int failure = 0;
    if (filled && futimens(fd, times) == 0 && fstat(fd, &info) == 0) {
        if (temporary[0] == '\0') {
            char path[32];
            snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
            linked = linkat(AT_FDCWD, path, folder(), name, AT_SYMLINK_FOLLOW) == 0;
        } else {
            linked = linkat(folder(), temporary, folder(), name, 0) == 0;
        }
    }
    failure = errno;
    if (temporary[0] != '\0') unlinkat(folder(), temporary, 0);
    close(fd);
    if (linked) {
        add_to_ledger(name, cache().opened_at, on_disk(info));
        return Written::yes;
    }
    if (filled && failure == EEXIST) return Written::lost_race;
    if (filled) why = strerror(failure);
    return Written::no;
}

bool fill_with_member(const void* context, int fd, const char*& why) {
    return copy_member_to(*static_cast<const ProgramImage*>(context), fd, why);
}

Written write_entry(const ProgramImage& image, const char* name, const struct timespec& started,
                    FileIdentity& identity) {
    const Filling filling{fill_with_member, &image, image.size};
    struct stat info;
    bool copied = false;
    const char* why = "";
    const Written written = write_file(name, started, filling, info, copied, why);
    if (written == Written::yes) identity = identity_of(info);
    if (written != Written::no || cache().status != Status::on) return written;
    if (why == too_big) {
        if (traced()) trace::say("member cache not written for %s: %s", image.file, why);
        return written;
    }
    // A library changed underneath is the library's doing, not the cache's.
    if (!copied && !unchanged_since(image.fd, image.library_state)) return written;
    turn_off(why);
    return written;
}

void clean_up_if_due() {
    struct stat stamp;
    if (fstatat(folder(), stamp_name, &stamp, AT_SYMLINK_NOFOLLOW) == 0 &&
        stamp.st_mtime > cache().opened_at - day) {
        return;
    }
    // The stamp first: runs started meanwhile leave the clean-up to this one.
    const int fd = openat(folder(), stamp_name, O_CREAT | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    futimens(fd, nullptr);
    close(fd);
    read_ledger(true);
    make_room(0);
}

}  // namespace

// An index is at most as big as the headers of a library of 4 GiB give.
constexpr off_t index_size_max = 512 << 20;

bool cached_member_index(const struct stat& library, const char* path, MemberIndex& index) {
    index.release();
    if (!open_cache()) return false;
    char name[NAME_MAX + 1];
    if (!cache_index_name(library, name)) return false;
    const int fd = openat(folder(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info = {};
    uint8_t* bytes = nullptr;
    const bool usable_file =
        fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == cache().user &&
        (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
        info.st_size > static_cast<off_t>(path_size_bytes) && info.st_size <= index_size_max &&
        written_well_after_change(info.st_mtim, library);
    const size_t size = static_cast<size_t>(info.st_size);
    if (usable_file) bytes = static_cast<uint8_t*>(malloc(size));
    const bool read_whole = bytes != nullptr && read_at(fd, 0, bytes, size);
    close(fd);
    // The path is the clean-up's; the index itself goes to the start of what
    // is read, which becomes the index's own.
    const size_t skipped =
        read_whole ? path_size_bytes + (bytes[0] | static_cast<size_t>(bytes[1]) << 8) : 0;
    if (read_whole && skipped <= size) memmove(bytes, bytes + skipped, size - skipped);
    if (!read_whole || skipped > size ||
        !index.load(bytes, size - skipped, static_cast<uint64_t>(library.st_size))) {
        if (!read_whole || skipped > size) free(bytes);
        // Cut, damaged, another user's or written too soon: written anew.
        if (traced())
            trace::say("member cache: the index of %s is not to be trusted; its headers are read",
                       path);
        unlinkat(folder(), name, 0);
        return false;
    }
    mark_used(name, info);
    if (traced()) trace::say("member cache hit for the index of %s", path);
    return true;
}

namespace {

struct Bytes {
    const uint8_t* data;
    size_t size;
};

bool fill_with_bytes(const void* context, int fd, const char*& why) {
    const Bytes& bytes = *static_cast<const Bytes*>(context);
    for (size_t done = 0; done < bytes.size;) {
        const ssize_t n = write(fd, bytes.data + done, bytes.size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = n < 0 ? strerror(errno) : "nothing written";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void keep_member_index(const struct stat& library, const char* path, const MemberIndex& index,
                       const struct timespec& read_at) {
    if (cache().status != Status::on) return;
    char name[NAME_MAX + 1];
    const size_t path_size = strlen(path);
    if (!cache_index_name(library, name) || path_size > 0xffff ||
        !written_after_change(read_at, library.st_ctim, granularity_of(library))) {
        return;
    }
    const size_t size = path_size_bytes + path_size + index.saved_size();
    auto* data = static_cast<uint8_t*>(malloc(size));
    if (data == nullptr) return;
    data[0] = static_cast<uint8_t>(path_size & 0xff);
    data[1] = static_cast<uint8_t>(path_size >> 8);
    memcpy(data + path_size_bytes, path, path_size);
    index.save(static_cast<uint64_t>(library.st_size), data + path_size_bytes + path_size);
    const Bytes bytes{data, size};
    const Filling filling{fill_with_bytes, &bytes, size};
    struct stat info;
    bool filled = false;
    const char* why = "";
    const Written written = write_file(name, read_at, filling, info, filled, why);
    free(data);
    if (written == Written::yes && traced()) trace::say("member cache: the index of %s kept", path);
    if (written == Written::no && cache().status == Status::on && why != too_big) turn_off(why);
}

namespace {

// A library whose members are written has its path recorded, in its index
// or in a record of its own, so that the cap knows when it has changed.
void note_library(const ProgramImage& image, const struct timespec& started) {
    if (image.library == cache().noted || image.library_path == nullptr) return;
    cache().noted = image.library;
    char index_name[NAME_MAX + 1], record_name[NAME_MAX + 1];
    struct stat info;
    const size_t path_size = strlen(image.library_path);
    if (!cache_index_name(image.library_state, index_name) ||
        !cache_library_name(image.library_state, record_name) || path_size > 0xffff ||
        fstatat(folder(), index_name, &info, AT_SYMLINK_NOFOLLOW) == 0 ||
        fstatat(folder(), record_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        return;
    }
    auto* data = static_cast<uint8_t*>(malloc(path_size_bytes + path_size));
    if (data == nullptr) return;
    data[0] = static_cast<uint8_t>(path_size & 0xff);
    data[1] = static_cast<uint8_t>(path_size >> 8);
    memcpy(data + path_size_bytes, image.library_path, path_size);
    const Bytes bytes{data, path_size_bytes + path_size};
    const Filling filling{fill_with_bytes, &bytes, bytes.size};
    bool filled = false;
    const char* why = "";
    if (write_file(record_name, started, filling, info, filled, why) == Written::no &&
        cache().status == Status::on && why != too_big) {
        turn_off(why);
    }
    free(data);
}

}  // namespace

const char* cached_member(const ProgramImage& image, FileIdentity& identity) {
    if (!open_cache()) return nullptr;
    char name[NAME_MAX + 1];
    const size_t name_size = cache_entry_name(image.library_state, image.start, image.size,
                                              image.file, image.file_size, name)
                                 ? strlen(name)
                                 : 0;
    // After the folder's path, in the buffer that keeps it: no other path's room.
    if (name_size == 0 ||
        !put_after(cache().folder_path, cache().folder_path_size, name, name_size))
        return nullptr;
    const char* entry = cache().folder_path.text;
    for (int tries = 0; tries < 2; ++tries) {
        struct stat info;
        if (fstatat(folder(), name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            if (usable(info, image)) {
                mark_used(name, info);
                identity = identity_of(info);
                if (traced()) trace::say("member cache hit for %s: %s", image.file, entry);
                return entry;
            }
            // Cut, of another size, another user's, or written too soon: written anew.
            if (unlinkat(folder(), name, 0) != 0 && errno != ENOENT) {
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
            note_library(image, started);
            return entry;
        }
        if (written == Written::no) return nullptr;
    }
    return nullptr;
}

}  // namespace coblib
