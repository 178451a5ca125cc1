#include "runtime/posix/cobol_calls.h"

#include <cstddef>
#include <dlfcn.h>
#include <libcob.h>
#include <stdlib.h>
#include <string.h>

#include "runtime/posix/cobol/call_memory.h"
#include "runtime/posix/cobol/cobol.h"
#include "runtime/posix/cobol/libcob_version.h"
#include "runtime/posix/loading/elf_dynamic.h"
#include "runtime/posix/loading/libraries.h"
#include "runtime/posix/program_search.h"
#include "runtime/posix/programs.h"
#include "runtime/posix/room.h"
#include "runtime/posix/run_state.h"
#include "runtime/posix/search/names.h"
#include "runtime/posix/trace.h"

namespace coblib {

namespace {

// libcob's own functions, reached through the first COBOL module's handle.
struct Libcob {
    decltype(&cob_resolve_cobol) resolve_cobol;
    decltype(&cob_resolve_func) resolve_func;
    decltype(&cob_resolve) resolve;
    decltype(&cob_call_error) call_error;
    decltype(&cob_set_cancel) set_cancel;
    decltype(&cob_call_field) call_field;
    decltype(&cob_cancel) cancel;
    decltype(&cob_cancel_field) cancel_field;
    decltype(&cob_move) move;
    decltype(&cob_set_exception) set_exception;
};

enum class State { unknown, bound, refused };
State state = State::unknown;
Libcob libcob;
// Where libcob itself is loaded: its own routines are left as they are.
const void* libcob_base = nullptr;

template <typename T>
bool find(void* handle, const char* name, T& function) {
    function = reinterpret_cast<T>(dlsym(handle, name));
    return function != nullptr;
}

const LibcobVersion* version = nullptr;

// What the run-time binds must all be there: what is not is said, never passed over.
template <typename T>
bool offered(void* handle, const char* name, T& function, const char* version_name) {
    if (find(handle, name, function)) return true;
    trace::say("libcob %s offers no %s: COBOL CALLs go to libcob alone", version_name, name);
    return false;
}

bool take_libcob(void* handle) {
    if (state != State::unknown) return state == State::bound;
    // A module without libcob leaves the question open for the next one.
    if (!find(handle, "cob_resolve_cobol", libcob.resolve_cobol)) return false;
    // A module on a libcob of a version not known is refused before it is bound.
    const char* name = nullptr;
    version = run_libcob_version(name);
    const bool found = offered(handle, "cob_call_field", libcob.call_field, name) &&
                       offered(handle, "cob_resolve_func", libcob.resolve_func, name) &&
                       offered(handle, "cob_resolve", libcob.resolve, name) &&
                       offered(handle, "cob_call_error", libcob.call_error, name) &&
                       offered(handle, "cob_set_cancel", libcob.set_cancel, name) &&
                       offered(handle, "cob_cancel", libcob.cancel, name) &&
                       offered(handle, "cob_cancel_field", libcob.cancel_field, name) &&
                       offered(handle, "cob_move", libcob.move, name) &&
                       offered(handle, "cob_set_exception", libcob.set_exception, name);
    state = found ? State::bound : State::refused;
    Dl_info info;
    if (found && dladdr(reinterpret_cast<void*>(libcob.resolve_cobol), &info) != 0) {
        libcob_base = info.dli_fbase;
    }
    return found;
}

constexpr size_t name_max = protocol::name_width;

// A program name held in a field, up to its trailing blanks; false when
// too long for a program name.
bool field_name(const cob_field* f, char (&name)[name_max + 1], size_t& size) {
    if (f == nullptr || f->data == nullptr) return false;
    size = names::trimmed(reinterpret_cast<const char*>(f->data), f->size);
    if (size > name_max) return false;
    memcpy(name, f->data, size);
    name[size] = '\0';
    return true;
}

void fold(char* name, size_t size, int fold_case) {
    for (size_t i = 0; i < size; ++i) {
        if (fold_case == COB_FOLD_UPPER) name[i] = names::upper(name[i]);
        if (fold_case == COB_FOLD_LOWER) name[i] = names::lower(name[i]);
    }
}

// A program contained in the caller: libcob's search finds it first.
void* contained(const cob_call_struct* programs, const char* name) {
    for (const cob_call_struct* p = programs; p != nullptr && p->cob_cstr_name != nullptr; ++p) {
        if (strcmp(p->cob_cstr_name, name) == 0) return p->cob_cstr_call.funcvoid;
    }
    return nullptr;
}

bool bind_calls_of(void* handle);

LibcobBinding& binding() { return run_state().libcob_binding; }

// A module libcob found itself (NAME.so on its path) has its CALLs bound to
// the run-time too, so that what it calls is looked for as its caller's
// calls are, however deep.
void* bound(void* entry) {
    Dl_info info;
    if (entry == nullptr || dladdr(entry, &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fbase == libcob_base) {
        return entry;
    }
    for (size_t i = 0; i < binding().bound_count; ++i) {
        if (binding().bound_objects[i] == info.dli_fbase) return entry;
    }
    // Binding twice does no harm: when the list is full, an object is bound again.
    if (binding().bound_count <
        sizeof binding().bound_objects / sizeof binding().bound_objects[0]) {
        binding().bound_objects[binding().bound_count++] = info.dli_fbase;
    }
    if (void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD)) {
        bind_calls_of(handle);
        dlclose(handle);
    }
    return entry;
}

size_t told_at(const char* verb, const char* name, size_t size) {
    for (size_t i = 0; i < binding().told_count; ++i) {
        if (binding().told[i][0] == verb[0] && strlen(binding().told[i] + 1) == size &&
            memcmp(binding().told[i] + 1, name, size) == 0) {
            return i;
        }
    }
    return binding().told_count;
}

// Whether this is the first resolution of `name` by `verb` the trace sees; it is remembered.
bool first_time(const char* verb, const char* name, size_t size) {
    if (told_at(verb, name, size) < binding().told_count) return false;
    if (!reserve(binding().told, binding().told_room, binding().told_count + 1, 64)) return true;
    char* copy = static_cast<char*>(malloc(size + 2));
    if (copy == nullptr) return true;
    copy[0] = verb[0];
    memcpy(copy + 1, name, size);
    copy[size + 1] = '\0';
    binding().told[binding().told_count++] = copy;
    return true;
}

void forget(const char* name, size_t size) {
    static const char* const verbs[] = {"CALL", "FUNCTION"};
    for (const char* verb : verbs) {
        const size_t at = told_at(verb, name, size);
        if (at == binding().told_count) continue;
        free(binding().told[at]);
        binding().told[at] = binding().told[--binding().told_count];
    }
}

[[gnu::noinline]] void* traced_entry(const char* verb, const char* name, size_t size) {
    Origin origin;
    void* entry = program_entry(name, size, &origin);
    if (entry != nullptr && first_time(verb, name, size)) trace_origin(verb, name, size, origin);
    return entry;
}

// The run-time's entry for `name`, told by the trace the first time; with
// the trace off, a CALL costs what it did without one.
inline void* entry_of(const char* verb, const char* name, size_t size) {
    if (!trace::on(trace::calls)) return program_entry(name, size, nullptr);
    return traced_entry(verb, name, size);
}

void trace_libcob(const char* verb, const char* name, const void* entry) {
    const size_t size = strlen(name);
    if (!trace::on(trace::calls) || !first_time(verb, name, size)) return;
    trace::Line line;
    line.addf("%s \"%s\": ", verb, name);
    Dl_info info;
    if (entry == nullptr) {
        line.add("not found");
    } else if (dladdr(entry, &info) == 0 || info.dli_fname == nullptr) {
        line.add("libcob's search");
    } else if (info.dli_fbase == libcob_base) {
        line.add("libcob's own routine");
    } else {
        char* path = absolute_copy(info.dli_fname);
        line.addf("libcob's search, %s", path != nullptr ? path : info.dli_fname);
        free(path);
    }
    line.write();
}

// Before libcob's own message for a CALL or a FUNCTION that found nothing
// and ends the run, whether or not the trace is on.
void tell_not_found(const char* verb, const char* name) {
    const size_t size = strlen(name);
    trace::Line line;
    line.addf("%s \"%s\" not found; tried ", verb, name);
    describe_search(name, size, line);
    line.addf("; then libcob's search for %s.so in the current directory", name);
    if (const char* folders = getenv("COB_LIBRARY_PATH");
        folders != nullptr && folders[0] != '\0') {
        line.addf(", %s", folders);
    }
    line.add(" and libcob's own folders");
    line.write();
}

using call_memory::Answer;
using call_memory::keep;
using call_memory::recall;

// The size of a program's name as cobc hands it; 0 when it is no name.
size_t name_size(const char* name) {
    const size_t size = name == nullptr ? 0 : strnlen(name, name_max + 1);
    return size > name_max ? 0 : size;
}

// `name` of `size` bytes, folded as the CALL asks.
void fold_into(char (&folded)[name_max + 1], const char* name, size_t size, int fold_case) {
    memcpy(folded, name, size);
    folded[size] = '\0';
    fold(folded, size, fold_case);
}

// What libcob answered for `name`, kept; null when it answered nothing.
void* libcob_answer(void* entry, const char* name, size_t size, int fold_case, const char* folded) {
    if (entry == nullptr) return nullptr;
    entry = bound(entry);
    trace_libcob("CALL", folded, entry);
    return keep(name, size, fold_case, entry, Answer::libcob);
}

void* resolve_cobol(const char* name, const int fold_case, const int errind) {
    char folded[name_max + 1];
    const size_t size = name_size(name);
    if (size > 0) {
        bool libcob_first;
        if (void* entry = recall(name, size, fold_case, libcob_first)) return entry;
        fold_into(folded, name, size, fold_case);
        // Cancelled since libcob answered: libcob's table answers again, as under cobcrun.
        if (libcob_first) {
            void* entry = libcob.resolve_cobol(name, fold_case, 0);
            if (entry != nullptr) return libcob_answer(entry, name, size, fold_case, folded);
        }
        if (void* entry = entry_of("CALL", folded, size))
            return keep(name, size, fold_case, entry, Answer::run_time);
    }
    void* entry = bound(libcob.resolve_cobol(name, fold_case, 0));
    if (entry == nullptr && errind != 0) {
        tell_not_found("CALL", size > 0 ? folded : name);
        libcob.call_error();
    }
    trace_libcob("CALL", size > 0 ? folded : name, entry);
    return size > 0 ? keep(name, size, fold_case, entry, Answer::libcob) : entry;
}

// CALL identifier comes here at every CALL: its form for a run without the
// trace does not even ask whether the trace is on.
template <bool traced>
void* call_field(const cob_field* f, const cob_call_struct* programs, const unsigned int errind,
                 const int fold_case) {
    char name[name_max + 1];
    size_t size;
    char folded[name_max + 1];
    const bool named = field_name(f, name, size) && size > 0;
    if (named) {
        if (void* entry = contained(programs, name)) return entry;
        bool libcob_first;
        if (void* entry = recall(name, size, fold_case, libcob_first)) return entry;
        fold_into(folded, name, size, fold_case);
        if (libcob_first) {
            void* entry = libcob.call_field(f, programs, 0, fold_case);
            if (entry != nullptr) return libcob_answer(entry, name, size, fold_case, folded);
        }
        void* entry =
            traced ? traced_entry("CALL", folded, size) : program_entry(folded, size, nullptr);
        if (entry != nullptr) return keep(name, size, fold_case, entry, Answer::run_time);
    }
    void* entry = bound(libcob.call_field(f, programs, 0, fold_case));
    if (entry == nullptr && errind != 0) {
        tell_not_found("CALL", named ? folded : "");
        libcob.call_error();
    }
    if (!named) return entry;
    trace_libcob("CALL", folded, entry);
    return keep(name, size, fold_case, entry, Answer::libcob);
}

// A user-defined function is looked for where a CALLed program is.
void* resolve_func(const char* name) {
    const size_t size = name == nullptr ? 0 : strnlen(name, name_max + 1);
    if (size > 0 && size <= name_max) {
        if (void* entry = entry_of("FUNCTION", name, size)) return entry;
    }
    // libcob's resolver for functions ends the run when it finds nothing:
    // its plain search is asked first, so that the places tried are told before.
    void* entry = bound(libcob.resolve(name));
    if (entry == nullptr) {
        tell_not_found("FUNCTION", name == nullptr ? "" : name);
        return libcob.resolve_func(name);
    }
    trace_libcob("FUNCTION", name, entry);
    return entry;
}

// What C code under libcob resolves by name (cob_resolve) is found as a CALL is.
void* resolve(const char* name) {
    const size_t size = name_size(name);
    if (size > 0) {
        bool libcob_first;
        if (void* entry = recall(name, size, 0, libcob_first)) return entry;
        if (libcob_first) {
            if (void* entry = libcob.resolve(name))
                return libcob_answer(entry, name, size, 0, name);
        }
        if (void* entry = entry_of("CALL", name, size))
            return keep(name, size, 0, entry, Answer::run_time);
    }
    void* entry = bound(libcob.resolve(name));
    if (name != nullptr) trace_libcob("CALL", name, entry);
    return size > 0 ? keep(name, size, 0, entry, Answer::libcob) : entry;
}

// FUNCTION MODULE-PATH: libcob tells a module the path of the file it
// loaded it from; a module the run-time loaded is told its own.
void set_cancel(cob_module* module) {
    libcob.set_cancel(module);
    if (module == nullptr || module->module_path == nullptr || *module->module_path != nullptr)
        return;
    if (const Module* loaded = module_holding(module->module_entry.funcvoid)) {
        *module->module_path = loaded->path;
    }
}

// A CANCEL forgets the name's first resolution for the trace, and what libcob answered for it.
void forget_cancelled(const char* name, size_t size, const char* what) {
    forget(name, size);
    call_memory::cancelled(name, size);
    trace_cancel("CANCEL", name, size, what);
}

// Says what a CANCEL the run-time takes did; false when it is libcob's.
bool cancelled(const char* name, size_t size) {
    // Asked only for the trace's words: a CANCEL costs what libcob's does.
    const bool library = trace::on(trace::calls) && library_loaded(name, size);
    if (!cancel_program_of_cobol(name, size)) return false;
    forget_cancelled(name, size, library ? "library released" : "not COBOL, kept loaded");
    return true;
}

void cancel(const char* name) {
    const size_t size = name == nullptr ? 0 : strnlen(name, name_max + 1);
    if (size > 0 && size <= name_max && cancelled(name, size)) return;
    if (size > 0 && size <= name_max) forget_cancelled(name, size, "libcob's cancel");
    libcob.cancel(name);
}

void cancel_field(const cob_field* f, const cob_call_struct* programs) {
    char name[name_max + 1];
    size_t size;
    if (field_name(f, name, size) && size > 0 && contained(programs, name) == nullptr) {
        if (cancelled(name, size)) return;
        forget_cancelled(name, size, "libcob's cancel");
    }
    libcob.cancel_field(f, programs);
}

[[noreturn]] void stop_run(const int status) { end_process(exit_status(status)); }

// ARGUMENT-NUMBER and ARGUMENT-VALUE see the words of the program started
// last, as its own process's would, whatever COBOL ran before it.

void move_text(const char* text, cob_field* to) {
    cob_field_attr attr{COB_TYPE_ALPHANUMERIC, 0, 0, 0, nullptr};
    cob_field from{strlen(text), reinterpret_cast<unsigned char*>(const_cast<char*>(text)), &attr};
    libcob.move(&from, to);
}

cob_field_attr binary_attr{COB_TYPE_NUMERIC_BINARY, 9, 0, 0, nullptr};

void accept_arg_number(cob_field* f) {
    int count = program_words().count - 1;
    cob_field from{sizeof count, reinterpret_cast<unsigned char*>(&count), &binary_attr};
    libcob.move(&from, f);
}

void accept_arg_value(cob_field* f) {
    ProgramWords& words = program_words();
    if (words.next >= words.count) {
        libcob.set_exception(version->ec_imp_accept);
        return;
    }
    move_text(words.list[words.next++], f);
}

void display_arg_number(cob_field* f) {
    int n = 0;
    cob_field to{sizeof n, reinterpret_cast<unsigned char*>(&n), &binary_attr};
    libcob.move(f, &to);
    ProgramWords& words = program_words();
    if (n < 0 || n >= words.count) {
        libcob.set_exception(version->ec_imp_display);
        return;
    }
    words.next = n;
}

ImportBinding bindings[] = {
    {"cob_resolve_cobol", reinterpret_cast<void*>(resolve_cobol)},
    {"cob_resolve_func", reinterpret_cast<void*>(resolve_func)},
    {"cob_resolve", reinterpret_cast<void*>(resolve)},
    {"cob_set_cancel", reinterpret_cast<void*>(set_cancel)},
    {"cob_call_field", reinterpret_cast<void*>(call_field<false>)},
    {"cob_cancel", reinterpret_cast<void*>(cancel)},
    {"cob_cancel_field", reinterpret_cast<void*>(cancel_field)},
    {"cob_stop_run", reinterpret_cast<void*>(stop_run)},
    {"cob_accept_arg_number", reinterpret_cast<void*>(accept_arg_number)},
    {"cob_accept_arg_value", reinterpret_cast<void*>(accept_arg_value)},
    {"cob_display_arg_number", reinterpret_cast<void*>(display_arg_number)},
};

// The trace is asked for once, when libcob is first met: CALL identifier is
// bound to its traced form then, or never.
void choose_call_field() {
    if (!trace::on(trace::calls)) return;
    for (ImportBinding& binding : bindings) {
        if (strcmp(binding.name, "cob_call_field") == 0)
            binding.address = reinterpret_cast<void*>(call_field<true>);
    }
}

bool bind_calls_of(void* handle) {
    return rebind_imports(handle, bindings, sizeof bindings / sizeof bindings[0]);
}

}  // namespace

void bind_cobol_calls(void* handle) {
    const bool first = state == State::unknown;
    if (!take_libcob(handle)) return;
    if (first) choose_call_field();
    if (bind_calls_of(handle)) return;
    trace::say("cannot bind the COBOL CALLs of a module on this machine: they go to libcob alone");
    state = State::refused;
}

}  // namespace coblib
