#pragma once
// The run-time's state, one part per job, in one object. It is
// zero-initialised, in .bss: COBLIB.DLE runs no constructor when it is
// loaded, and each part reads as a plain global. Every part starts at zero
// (a flag says what is not known yet), or the whole object would be written
// into the file's data.

#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#include "runtime/posix/files/paths.h"
#include "runtime/protocol.h"

namespace coblib {

namespace call_memory {
struct Kept;

// Names kept in chained slots, as many slots as names at least.
struct State {
    Kept** slots = nullptr;
    size_t slot_count = 0;
    size_t kept_count = 0;
    // How many of them libcob answered: a CANCEL has nothing to look for when none.
    size_t libcob_count = 0;
};
}  // namespace call_memory

// The texts of the command line: the process's own, the one handed on to
// the next program, and the one the current program sees.
struct CommandLineState {
    int process_argc = 0;
    char** process_argv = nullptr;
    char next_command_line[protocol::text_width] = {};
    size_t next_command_line_size = 0;
    // Kept for modules called later.
    char handed_on[protocol::text_width] = {};
    size_t handed_on_size = 0;
};

struct Module;
struct Leftover;

struct LoadedModules {
    // Each module keeps its place in memory while others come and go.
    Module** modules = nullptr;
    size_t module_count = 0;
    size_t module_room = 0;
    // The modules again, by a hash of their file's name without its extension
    // in any case, so that a CALL finds its module in a step or two however
    // many are loaded. A slot's chain keeps the order of loading, as the list does.
    Module** named = nullptr;
    size_t named_room = 0;
    // Handles the run-time holds, and those it gave back that the loader could
    // not unload (marked nodelete, or holding a unique symbol): the loader keeps
    // knowing those by their names, and gives them back for a name or a file.
    Leftover* leftovers = nullptr;
    size_t leftover_count = 0;
    size_t leftover_room = 0;
};

struct Library;

struct LoadedLibraries {
    uint32_t last_id = 0;
    // Newest last.
    Library* libraries = nullptr;
    size_t library_count = 0;
    size_t library_room = 0;
};

namespace notes {
struct State {
    bool launcher_traced = false;
    bool started = false;
    // Lines apart by NULs. Taken from the heap at the first note: most runs
    // hold none, and a static buffer would spread the run-time's small
    // variables over more pages.
    char* held = nullptr;
    size_t held_size = 0;
};
}  // namespace notes

// The run-time's own data folder, found at the first search.
struct OwnDataFolder {
    bool data_folder_looked = false;
    char* data_folder = nullptr;
};

// The mask a hold left at exit restores once libcob's clean-up is done.
struct SignalState {
    sigset_t mask_at_exit = {};
};

struct LibcobVersion;

// The first libcob bound; one libcob is told from another by where its cob_init is.
struct FirstLibcob {
    const void* first_init = nullptr;
    const LibcobVersion* first_version = nullptr;
    char first_name[64] = {};
    // Why a module's libcob is refused.
    char refused[160] = {};
};

// libcob as the run-time's COBOL calls met it.
struct LibcobBinding {
    // Decided at the first module on libcob: taken, or refused.
    bool met = false;
    bool taken = false;
    // CALL identifier takes its traced form, or never, as the trace was then.
    bool calls_traced = false;
    const LibcobVersion* version = nullptr;
    // Where libcob and the run-time are loaded: calls from either are libcob's to answer.
    const void* libcob_base = nullptr;
    uintptr_t libcob_start = 0;
    uintptr_t libcob_end = 0;
    uintptr_t own_start = 0;
    uintptr_t own_end = 0;
    // The names whose first resolution the trace has told, while it is on: a
    // name kept in memory is not resolved again, but one under another folding
    // is, and so is one libcob answered, after a CANCEL.
    char** told = nullptr;
    size_t told_count = 0;
    size_t told_room = 0;
};

// The words of the current program's command line, its name first, and
// the one ARGUMENT-VALUE gives next.
struct ProgramWords {
    int count = 0;
    char* const* list = nullptr;
    int next = 0;
};

// A program's name and the words of a text, split in place.
struct CommandWords {
    static constexpr size_t program_max = protocol::name_width;
    static constexpr size_t text_max = protocol::text_width;
    // Enough for a program name and every word of a 128-character text.
    static constexpr size_t argv_max = 1 + text_max / 2 + 1;
    char storage[program_max + 1 + text_max + 1] = {};
    char* list[argv_max] = {};
    int count = 0;
};

// What starting libcob keeps for the run.
struct CobolStart {
    // libcob keeps the argv it is given for the whole run; the current
    // program's words, which the run-time gives ARGUMENT-VALUE, are kept apart.
    CommandWords libcob_words = {};
    CommandWords started_words = {};
    // None before the first start.
    ProgramWords current = {};
    // libcob's cob_stop_run, once libcob is started: called by its own type,
    // which only libcob's declarations give.
    void* stop_run = nullptr;
    // A libcob lacking a call that starting it takes is said once.
    bool told_lacking = false;
    // The command line handed on when the text is blank: never an empty
    // field, which would make libcob fall back to the process's own arguments.
    char blank[2] = {};
};

// A folder's names as last read (search/folder_listing).
// Each name is stored as its size (two bytes) followed by its bytes.
struct Listing {
    dev_t device;
    ino_t inode;
    timespec changed;  // the folder's ctime when it was read
    timespec modified;
    bool trusted;
    char* names;
    size_t size;
};

// Bounded: a few folders make a search, and a folder of more names than
// fit one listing is read each time it is asked about.
inline constexpr size_t listing_slots = 16;

// The listings remembered, the oldest replaced first.
struct FolderListings {
    Listing listings[listing_slots] = {};
    size_t next_slot = 0;
};

// The COBLIB_TRACE topics, with trace::detail::read set once it is read.
struct TraceTopics {
    unsigned wanted = 0;
};

struct Distrust;

namespace member_cache {
struct Kept;

// What the folder holds of the cache's own names, in the order they are to
// go: entries of a library since changed first, then those used longest
// ago. Read at the first write of a run (or at the day's clean-up); the
// entries the run writes are added at the end.
struct Ledger {
    bool read = false;
    Kept* kept = nullptr;
    size_t count = 0, room = 0;
    char* names = nullptr;
    size_t names_size = 0, names_room = 0;
    long long total = 0;
    long long folder_size = 0;
    // The first not yet removed.
    size_t next = 0;
};

enum class Status { unknown, on, off };

struct State {
    // The folder's path, ending in a slash: first, away from the small parts
    // read before it is written.
    Path folder_path = {};
    size_t folder_path_size = 0;
    Status status = Status::unknown;
    // The folder's descriptor is `folder` while `folder_open`.
    bool folder_open = false;
    int folder = 0;
    uid_t user = 0;
    // When the cache was opened: the run's now for the clean-up and the marks of use.
    time_t opened_at = 0;
    // Why the folders above the cache cannot be trusted, kept for the trace.
    Distrust* distrust = nullptr;
    Ledger ledger;
    // Where the file system has no anonymous files: the next temporary name's number.
    unsigned serial = 0;
    // The library whose path was recorded last.
    uint32_t noted = 0;
};
}  // namespace member_cache

// The /proc/PID/fd paths the loader still holds an object under: for each
// descriptor number, which of its spellings are taken, a bit each.
struct AnonymousNames {
    uint64_t* taken = nullptr;
    size_t taken_room = 0;
};

struct WatchedLoad;

// What keeps a load from waiting on a FIFO: the timer, made for one thread,
// and the load whose folder's changes are watched, read by their signal's handler.
struct FifoWatch {
    timer_t waker = {};
    bool waker_made = false;
    pthread_t waker_thread = {};
    pid_t waker_tid = 0;
    bool told_of_changes = false;
    WatchedLoad* watched = nullptr;
};

// Whether the process may write files of any size, asked once.
struct FileSizeLimit {
    bool known = false;
    bool limited = false;
};

// A module's refusal naming the two entries found for its program, kept
// for its caller to read.
struct EntryRefusal {
    char two_entries[2 * (3 * protocol::name_width + 2) + 64] = {};
};

// The parts the launchers use too, which build the loader's checks and the
// folder listings from the same files: a launcher holds this part alone
// (launcher/posix/loader_state.cpp), so that its data stays on one page.
struct LoaderState {
    AnonymousNames anonymous_names;
    FifoWatch fifo_watch;
    FolderListings folder_listings;
};

// Laid out for the pages a launch touches: the small parts share the page
// the data starts, and the member cache's path starts the next, which it
// writes before anything reads it.
struct RunState {
    TraceTopics trace;
    FileSizeLimit file_size_limit;
    LoaderState loader;
    call_memory::State call_memory;
    CommandLineState command_line;
    LoadedModules modules;
    LoadedLibraries libraries;
    notes::State notes;
    OwnDataFolder data_folder;
    SignalState signals;
    FirstLibcob first_libcob;
    LibcobBinding libcob_binding;
    CobolStart cobol_start;
    EntryRefusal entry_refusal;
    member_cache::State member_cache;
};

// Defined in run_state.cpp; hidden, so reached as directly as a file's own global.
extern constinit __attribute__((visibility("hidden"))) RunState run_state_object;

inline RunState& run_state() { return run_state_object; }

// The loader's part: in COBLIB.DLE its RunState's, in a launcher its own.
__attribute__((visibility("hidden"))) LoaderState& loader_state();

}  // namespace coblib
