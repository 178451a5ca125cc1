#include <cstddef>
#include <dlfcn.h>
#include <libcob.h>
#include <stdlib.h>
#include <string.h>

#include "runtime/posix/cobol/call_memory.h"
#include "runtime/posix/cobol/cobol.h"
#include "runtime/posix/cobol/libcob_binding.h"
#include "runtime/posix/cobol/libcob_entries.h"
#include "runtime/posix/cobol/libcob_version.h"
#include "runtime/posix/files/paths.h"
#include "runtime/posix/loading/libraries.h"
#include "runtime/posix/program_search.h"
#include "runtime/posix/programs.h"
#include "runtime/posix/room.h"
#include "runtime/posix/run_state.h"
#include "runtime/posix/trace.h"

namespace coblib {

namespace {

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

LibcobBinding& binding() { return run_state().libcob_binding; }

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
    } else if (info.dli_fbase == binding().libcob_base) {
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
    void* entry = libcob.resolve_cobol(name, fold_case, 0);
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
    void* entry = libcob.call_field(f, programs, 0, fold_case);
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
    void* entry = libcob.resolve(name);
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
    void* entry = libcob.resolve(name);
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

void cancel_named(const char* name) {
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

[[noreturn]] void stop_run_with(const int status) { end_process(exit_status(status)); }

// ARGUMENT-NUMBER and ARGUMENT-VALUE see the words of the program started
// last, as its own process's would, whatever COBOL ran before it.

void move_text(const char* text, cob_field* to) {
    cob_field_attr attr{COB_TYPE_ALPHANUMERIC, 0, 0, 0, nullptr};
    cob_field from{strlen(text), reinterpret_cast<unsigned char*>(const_cast<char*>(text)), &attr};
    libcob.move(&from, to);
}

const cob_field_attr binary_attr{COB_TYPE_NUMERIC_BINARY, 9, 0, 0, nullptr};

void accept_arg_number(cob_field* f) {
    int count = program_words().count - 1;
    cob_field from{sizeof count, reinterpret_cast<unsigned char*>(&count), &binary_attr};
    libcob.move(&from, f);
}

void accept_arg_value(cob_field* f) {
    ProgramWords& words = program_words();
    if (words.next >= words.count) {
        libcob.set_exception(taken_libcob_version().ec_imp_accept);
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
        libcob.set_exception(taken_libcob_version().ec_imp_display);
        return;
    }
    words.next = n;
}

}  // namespace

}  // namespace coblib

// libcob's resolver entry points, defined here for every module loaded
// after the run-time: each is the run-time's answer when libcob is taken
// and the call is a module's, else libcob's own.

#define COBLIB_INTERPOSER extern "C" __attribute__((visibility("default")))
// Where the call returns to: a module, libcob or the run-time.
#define CALLER __builtin_return_address(0)

using coblib::libcob;
using coblib::own_or_callers;
using coblib::run_time_answers;

COBLIB_INTERPOSER void* cob_resolve_cobol(const char* name, const int fold_case, const int errind) {
    if (run_time_answers(CALLER)) return coblib::resolve_cobol(name, fold_case, errind);
    return own_or_callers(libcob.resolve_cobol, "cob_resolve_cobol", CALLER)(name, fold_case,
                                                                             errind);
}

// CALL identifier comes here at every CALL.
COBLIB_INTERPOSER void* cob_call_field(const cob_field* f, const cob_call_struct* programs,
                                       const unsigned int errind, const int fold_case) {
    if (run_time_answers(CALLER)) {
        if (coblib::run_state().libcob_binding.calls_traced)
            return coblib::call_field<true>(f, programs, errind, fold_case);
        return coblib::call_field<false>(f, programs, errind, fold_case);
    }
    return own_or_callers(libcob.call_field, "cob_call_field", CALLER)(f, programs, errind,
                                                                       fold_case);
}

COBLIB_INTERPOSER void* cob_resolve_func(const char* name) {
    if (run_time_answers(CALLER)) return coblib::resolve_func(name);
    return own_or_callers(libcob.resolve_func, "cob_resolve_func", CALLER)(name);
}

COBLIB_INTERPOSER void* cob_resolve(const char* name) {
    if (run_time_answers(CALLER)) return coblib::resolve(name);
    return own_or_callers(libcob.resolve, "cob_resolve", CALLER)(name);
}

COBLIB_INTERPOSER void cob_set_cancel(cob_module* module) {
    if (run_time_answers(CALLER)) return coblib::set_cancel(module);
    own_or_callers(libcob.set_cancel, "cob_set_cancel", CALLER)(module);
}

COBLIB_INTERPOSER void cob_cancel(const char* name) {
    if (run_time_answers(CALLER)) return coblib::cancel_named(name);
    own_or_callers(libcob.cancel, "cob_cancel", CALLER)(name);
}

COBLIB_INTERPOSER void cob_cancel_field(const cob_field* f, const cob_call_struct* programs) {
    if (run_time_answers(CALLER)) return coblib::cancel_field(f, programs);
    own_or_callers(libcob.cancel_field, "cob_cancel_field", CALLER)(f, programs);
}

COBLIB_INTERPOSER void cob_stop_run(const int status) {
    if (run_time_answers(CALLER)) coblib::stop_run_with(status);
    own_or_callers(libcob.stop_run, "cob_stop_run", CALLER)(status);
    __builtin_unreachable();
}

COBLIB_INTERPOSER void cob_accept_arg_number(cob_field* f) {
    if (run_time_answers(CALLER)) return coblib::accept_arg_number(f);
    own_or_callers(libcob.accept_arg_number, "cob_accept_arg_number", CALLER)(f);
}

COBLIB_INTERPOSER void cob_accept_arg_value(cob_field* f) {
    if (run_time_answers(CALLER)) return coblib::accept_arg_value(f);
    own_or_callers(libcob.accept_arg_value, "cob_accept_arg_value", CALLER)(f);
}

COBLIB_INTERPOSER void cob_display_arg_number(cob_field* f) {
    if (run_time_answers(CALLER)) return coblib::display_arg_number(f);
    own_or_callers(libcob.display_arg_number, "cob_display_arg_number", CALLER)(f);
}
