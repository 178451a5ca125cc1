#include "runtime/posix/loading/object_loader.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "runtime/posix/files/paths.h"
#include "runtime/posix/loading/checked_file.h"
#include "runtime/posix/run_state.h"

namespace coblib {

namespace {

// How many objects the loader has mapped so far: unchanged across a dlopen
// when it gave back an object it already held.
unsigned long long objects_mapped() {
    unsigned long long adds = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            *static_cast<unsigned long long*>(out) = info->dlpi_adds;
            return 1;
        },
        &adds);
    return adds;
}

const char* loader_reason() {
    const char* loader = dlerror();
    return loader != nullptr ? loader : "the loader gave no reason";
}

// The same file under a name the loader has not met: "./" put before the
// file-name part, once more at each try.
bool respell(char* path, size_t room) {
    const size_t size = strlen(path);
    if (size + 3 > room) return false;
    const size_t base = base_start(path, size);
    memmove(path + base + 2, path + base, size - base + 1);
    memcpy(path + base, "./", 2);
    return true;
}

// The /proc/PID/fd paths the loader still holds an object under: for each
// descriptor number, which of its 64 spellings (that many "./" before the
// number) are taken. Copies then take the number they were given, under a
// spelling still free, however many modules are loaded.
constexpr int spellings = 64;

AnonymousNames& anonymous_names() { return loader_state().anonymous_names; }

uint64_t taken_of(int number) {
    const AnonymousNames& held = anonymous_names();
    return static_cast<size_t>(number) < held.taken_room ? held.taken[number] : 0;
}

bool take(int number, int spelling) {
    AnonymousNames& held = anonymous_names();
    if (static_cast<size_t>(number) >= held.taken_room) {
        const size_t room = static_cast<size_t>(number) + 64;
        auto grown = static_cast<uint64_t*>(realloc(held.taken, room * sizeof *held.taken));
        if (grown == nullptr) return false;
        memset(grown + held.taken_room, 0, (room - held.taken_room) * sizeof *grown);
        held.taken = grown;
        held.taken_room = room;
    }
    held.taken[number] |= uint64_t{1} << spelling;
    return true;
}

// `fd`, or a copy of it under a number with a spelling free.
int number_with_a_free_spelling(int fd) {
    int number = fd;
    while (number >= 0 && taken_of(number) == ~uint64_t{0}) {
        const int next = fcntl(fd, F_DUPFD_CLOEXEC, number + 1);
        if (number != fd) close(number);
        number = next;
    }
    return number;
}

// The loader opens a path without O_NONBLOCK: a FIFO renamed over the file
// once it was checked would keep it waiting for a writer. A timer of the
// run-time's own, on a signal of its own without SA_RESTART, ends such a
// wait; the program's timers and signals are left alone. The timer runs
// only once the file's folder has changed under the load and the path no
// longer names the file checked (dnotify, on a second signal of its own
// with SA_RESTART, tells): a timer running through every load would cut
// short the system calls of the constructors the loader runs.
FifoWatch& watch() { return loader_state().fifo_watch; }

}  // namespace

// The load watched: its folder's descriptor, the path and the file checked.
struct WatchedLoad {
    int folder;
    const char* path;
    FileIdentity identity;
    bool timing;
};

namespace {

void on_wake(int) {}

void arm_waker() {
    const itimerspec in_two_seconds = {{0, 0}, {2, 0}};
    timer_settime(watch().waker, 0, &in_two_seconds, nullptr);
}

void on_folder_change(int, siginfo_t* info, void*) {
    WatchedLoad* load = watch().watched;
    if (load == nullptr || load->timing || info->si_fd != load->folder) return;
    const int saved = errno;
    struct stat now;
    if (stat(load->path, &now) != 0 || !(identity_of(now) == load->identity)) {
        load->timing = true;
        arm_waker();
    }
    errno = saved;
}

// The timer wakes the thread that made it: made again for another.
bool make_waker() {
    FifoWatch& fifo = watch();
    if (fifo.waker_made && pthread_equal(fifo.waker_thread, pthread_self())) return true;
    if (fifo.waker_made) timer_delete(fifo.waker);
    fifo.waker_made = false;
    const pid_t thread = static_cast<pid_t>(syscall(SYS_gettid));
    const int signal = SIGRTMAX;
    struct sigaction wake = {};
    wake.sa_handler = on_wake;
    if (sigaction(signal, &wake, nullptr) != 0) return false;
    struct sigevent event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = signal;
    event._sigev_un._tid = thread;
    if (timer_create(CLOCK_MONOTONIC, &event, &fifo.waker) != 0) return false;
    fifo.waker_thread = pthread_self();
    fifo.waker_tid = thread;
    fifo.waker_made = true;
    return true;
}

// The folder holding the name's file: the link's own when it is one.
int open_folder_of(const char* path) {
    struct stat link;
    char* real = nullptr;
    if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) real = realpath(path, nullptr);
    const char* name = real != nullptr ? real : path;
    const char* slash = strrchr(name, '/');
    int fd = -1;
    if (slash == nullptr) {
        fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else if (char* folder =
                   strndup(name, slash == name ? 1 : static_cast<size_t>(slash - name))) {
        fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        free(folder);
    }
    free(real);
    // The loader needs a descriptor of its own after this one.
    struct rlimit limit;
    if (fd >= 0 && getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
        static_cast<rlim_t>(fd) + 1 >= limit.rlim_cur) {
        close(fd);
        fd = -1;
    }
    return fd;
}

class WaitLimit {
public:
    WaitLimit(FifoGuard guard, const char* path, const FileIdentity& expected)
        : armed_(guard != FifoGuard::none && make_waker()),
          load_{-1, path, expected, false},
          outer_(watch().watched) {
        if (!armed_) return;
        if (guard == FifoGuard::on_change && watch_folder()) return;
        // Timed from the start: the run-time's own load, or a folder nothing tells of.
        load_.timing = true;
        arm_waker();
    }
    ~WaitLimit() {
        if (!armed_) return;
        watch().watched = outer_;
        if (load_.folder >= 0) close(load_.folder);
        if (load_.timing && (outer_ == nullptr || !outer_->timing)) {
            const itimerspec off = {};
            timer_settime(watch().waker, 0, &off, nullptr);
        }
    }
    WaitLimit(const WaitLimit&) = delete;
    WaitLimit& operator=(const WaitLimit&) = delete;

private:
    bool watch_folder() {
        FifoWatch& fifo = watch();
        if (!fifo.told_of_changes) {
            struct sigaction change = {};
            change.sa_sigaction = on_folder_change;
            change.sa_flags = SA_SIGINFO | SA_RESTART;
            if (sigaction(SIGRTMAX - 1, &change, nullptr) != 0) return false;
            fifo.told_of_changes = true;
        }
        load_.folder = open_folder_of(load_.path);
        if (load_.folder < 0) return false;
        f_owner_ex owner{F_OWNER_TID, fifo.waker_tid};
        fifo.watched = &load_;
        if (fcntl(load_.folder, F_SETSIG, SIGRTMAX - 1) == 0 &&
            fcntl(load_.folder, F_SETOWN_EX, &owner) == 0 &&
            fcntl(load_.folder, F_NOTIFY, DN_CREATE | DN_DELETE | DN_RENAME | DN_MULTISHOT) == 0) {
            return true;
        }
        fifo.watched = outer_;
        close(load_.folder);
        load_.folder = -1;
        return false;
    }

    bool armed_;
    WatchedLoad load_;
    WatchedLoad* outer_;
};

// One dlopen of `path`: true when that settles it, with `handle` the object
// or null and `why` set; false when the loader gave back another file's
// object it holds under that name, which is then given back.
bool load_once(const char* path, const FileIdentity& expected, int flags, KnownIdentity known,
               FifoGuard guard, void*& handle, const char*& why) {
    const unsigned long long before = objects_mapped();
    {
        const WaitLimit limit(guard, path, expected);
        handle = dlopen(path, flags);
    }
    if (handle == nullptr) {
        why = loader_reason();
        return true;
    }
    if (objects_mapped() != before) {
        // Mapped now from what the path named: the file checked, unless swapped since.
        struct stat now;
        if (stat(path, &now) == 0 && identity_of(now) == expected) return true;
        dlclose(handle);
        handle = nullptr;
        why = changed_while_read;
        return true;
    }
    FileIdentity held;
    if (known(handle, held) && held == expected) return true;
    dlclose(handle);
    handle = nullptr;
    return false;
}

// Rare, and kept out of the common path's stack with its copy of the path.
[[gnu::noinline, gnu::cold]] void* load_respelt(const char* path, const FileIdentity& expected,
                                                int flags, KnownIdentity known, FifoGuard guard,
                                                const char*& why) {
    char spelt[PATH_MAX];
    strcpy(spelt, path);
    for (int tries = 1; tries < 8 && respell(spelt, sizeof spelt); ++tries) {
        void* handle = nullptr;
        if (load_once(spelt, expected, flags, known, guard, handle, why)) return handle;
    }
    why = "the loader holds another file under its name";
    return nullptr;
}

}  // namespace

void* load_checked(const char* path, const FileIdentity& expected, int flags, KnownIdentity known,
                   FifoGuard guard, const char*& why) {
    if (strlen(path) >= PATH_MAX) {
        why = strerror(ENAMETOOLONG);
        return nullptr;
    }
    void* handle = nullptr;
    if (load_once(path, expected, flags, known, guard, handle, why)) return handle;
    return load_respelt(path, expected, flags, known, guard, why);
}

void* load_anonymous(int fd, int flags, int& name, const char*& why) {
    name = -1;
    const int number = number_with_a_free_spelling(fd);
    if (number < 0) {
        why = strerror(errno);
        close(fd);
        return nullptr;
    }
    const int spelling = __builtin_ctzll(~taken_of(number));
    // Named by the process's number, not /proc/self: a debugger reads the
    // loader's names in its own process, where /proc/self/fd/N is another file.
    char path[sizeof "/proc//fd/" + 12 + 2 * spellings + 12];
    int size = snprintf(path, sizeof path, "/proc/%d/fd/", static_cast<int>(getpid()));
    for (int i = 0; i < spelling; ++i) size += snprintf(path + size, sizeof path - size, "./");
    snprintf(path + size, sizeof path - size, "%d", number);
    void* handle = dlopen(path, flags);
    if (handle == nullptr) why = loader_reason();
    if (handle != nullptr && !take(number, spelling)) {
        // Not marked taken, the path could name the next copy: the object goes.
        dlclose(handle);
        handle = nullptr;
        why = "out of memory";
    }
    if (number != fd) close(number);
    close(fd);
    if (handle != nullptr) name = number * spellings + spelling;
    return handle;
}

void release_anonymous_name(int name) {
    AnonymousNames& held = anonymous_names();
    if (name < 0 || static_cast<size_t>(name / spellings) >= held.taken_room) return;
    held.taken[name / spellings] &= ~(uint64_t{1} << (name % spellings));
}

}  // namespace coblib
