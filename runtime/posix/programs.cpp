#include "runtime/posix/programs.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "runtime/posix/cobol/cobol.h"
#include "runtime/posix/cobol/libcob_binding.h"
#include "runtime/posix/cobol/libcob_version.h"
#include "runtime/posix/loading/elf_needed.h"
#include "runtime/posix/loading/entry_call.h"
#include "runtime/posix/loading/executables.h"
#include "runtime/posix/loading/libraries.h"
#include "runtime/posix/loading/program_format.h"
#include "runtime/posix/messages.h"
#include "runtime/posix/notes.h"
#include "runtime/posix/program_search.h"
#include "runtime/posix/run_state.h"
#include "runtime/posix/signal_hold.h"
#include "runtime/posix/trace.h"

namespace coblib {

namespace {

constexpr size_t text_max = protocol::text_width;

// A module just loaded, told whether it runs on libcob, and then with its
// COBOL calls bound to the run-time before its entry can run.
Module* load_program_module(const ProgramImage& image) {
    Module* module = load_module(image);
    if (module == nullptr) return nullptr;
    // A failed lookup costs a search of every object the module needs: one asks for all.
    const void* libcob_init = on_libcob(module->handle);
    // A second libcob in the process would run the module uninitialised, and
    // one of a version not known could lay out otherwise what is read of it.
    if (const char* refused =
            libcob_init != nullptr ? libcob_mismatch(module->handle, libcob_init) : nullptr) {
        report("cannot load", image.file, image.file_size, refused);
        remove_module(*module);
        return nullptr;
    }
    module->on_libcob = libcob_init != nullptr;
    // Its CALLs then come to the run-time's answers (cobol_calls.cpp).
    if (module->on_libcob) take_libcob(module->handle);
    return module;
}

// The module for `name`, loaded now when it is not yet; `kind` tells what
// the program is, and `image` holds its bytes when it had to be looked at.
Module* module_for(const char* name, size_t size, ProgramKind& kind, ProgramImage& image,
                   CheckedFile& file, Origin& origin, Place* place = nullptr,
                   bool loaded_asked = false) {
    SignalHold hold;
    const Found found = loaded_asked ? find_program_not_loaded(name, size, image, file)
                                     : find_program(name, size, image, file);
    if (place != nullptr) *place = found.place;
    if (found.place == Place::loaded) {
        kind = ProgramKind::module;
        origin = Origin{Place::loaded, found.module, nullptr};
        return found.module;
    }
    if (found.place == Place::nowhere) {
        kind = ProgramKind::unknown;
        return nullptr;
    }
    kind = classify_program(image.bytes());
    if (kind == ProgramKind::unknown) {
        report("cannot load", image.file, image.file_size, "neither a module nor an executable");
    }
    Module* module = kind == ProgramKind::module ? load_program_module(image) : nullptr;
    if (module != nullptr) {
        origin = Origin{found.place, module, nullptr};
    }
    return module;
}

// The trace of a call or start the launcher or a program asks for.
void trace_service(const char* verb, const char* name, size_t size, const Origin& origin) {
    if (trace::on(trace::calls)) trace_origin(verb, name, size, origin);
}

// The handed-on text the current program sees.
CommandLineState& command_line() { return run_state().command_line; }

void enter(Module& module, const char* text, size_t text_size, bool starting) {
    SignalHold hold;
    if (module.on_libcob &&
        prepare_cobol(module.handle, module.file, stem_size(module.file, module.file_size), text,
                      text_size, starting)) {
        module.cobol = true;
    }
    fflush(stdout);
}

// What `CALL "APP.LBR"` runs once the library is loaded.
int library_loaded_entry() { return 0; }

// The module for a call; an executable found instead is refused with its
// reason. Its own frame: the lookup's buffers are off the called program's stack.
[[gnu::noinline]] Module* callable_module(const char* name, size_t size, Origin& origin,
                                          bool loaded_asked = false) {
    ProgramKind kind;
    ProgramImage image;
    CheckedFile file;
    Module* module = module_for(name, size, kind, image, file, origin, nullptr, loaded_asked);
    if (kind == ProgramKind::executable) {
        report("cannot call", image.file, image.file_size, "an executable can only be started");
    }
    return module;
}

// Every place a start that found nothing tried, as a failing CALL tells
// them; said only when nothing starts, since the fallback may yet.
[[gnu::noinline, gnu::cold]] void hold_not_found(const char* name, size_t size) {
    trace::Line line;
    line.addf("start \"%.*s\" not found; tried ", static_cast<int>(size), name);
    describe_search(name, size, line);
    notes::hold(line.body(), line.body_size());
}

void add_library_name(void* context, const char* name, size_t size, const char*) {
    auto& line = *static_cast<trace::Line*>(context);
    line.add(line.body_size() > 0 && line.body()[line.body_size() - 1] != '(' ? ", " : "")
        .add(name, size);
}

void count_library(void* context, const char*, size_t, const char*) {
    ++*static_cast<size_t*>(context);
}

// `cobc -x` builds a program that runs by hand: started here, it reaches
// its CALLs through its own libcob, past this run-time and its libraries.
[[gnu::noinline, gnu::cold]] void tell_libraries_unseen(const ProgramImage& image) {
    size_t libraries = 0;
    each_library(count_library, &libraries);
    if (libraries == 0 || !elf_needs(image.bytes(), "libcob.")) return;
    trace::Line line;
    line.add(image.file, image.file_size)
        .add(
            " is an executable on libcob: its CALLs go to its own libcob, which does not see the "
            "libraries loaded for it (");
    each_library(add_library_name, &line);
    line.add("); cobc -m builds a program the launcher runs");
    line.write();
}

// The module `start` runs; an executable is started from here once `hold`
// is ended, and returns only when it could not be. Its own frame: the
// lookup's buffers are off the stack libcob is set up and the program run on.
[[gnu::noinline]] Module* started_module(const char* name, size_t size, SignalHold& hold) {
    ProgramKind kind;
    ProgramImage image;
    CheckedFile file;
    Origin origin;
    Place place;
    Module* module = module_for(name, size, kind, image, file, origin, &place);
    if (module != nullptr || kind != ProgramKind::executable)
        trace_service("start", name, size, origin);
    if (place == Place::nowhere && size > 0) hold_not_found(name, size);
    if (trace::on(trace::calls) && kind == ProgramKind::executable) {
        char* path = image.from_library() ? nullptr : absolute_copy(image.path);
        trace::say("start \"%.*s\": executable %s%s", static_cast<int>(size), name,
                   image.from_library() ? "member of " : "",
                   image.from_library() ? image.library_path
                   : path != nullptr    ? path
                                        : image.path);
        free(path);
    }
    if (module == nullptr && kind == ProgramKind::executable) {
        tell_libraries_unseen(image);
        hold.end();
        start_executable(image, command_line().handed_on, command_line().handed_on_size);
    }
    return module;
}

}  // namespace

void trace_cancel(const char* verb, const char* name, size_t size, const char* what) {
    if (trace::on(trace::calls))
        trace::say("%s \"%.*s\": %s", verb, static_cast<int>(size), name, what);
}

void trace_origin(const char* verb, const char* name, size_t size, const Origin& origin) {
    trace::Line line;
    line.addf("%s \"%.*s\": ", verb, static_cast<int>(size), name);
    const Module* module = origin.module;
    switch (origin.place) {
    case Place::nowhere: line.add("not found, or not loaded"); break;
    case Place::loaded:
    case Place::defined:
        line.add(origin.place == Place::loaded ? "loaded already, "
                                               : "loaded already, defined in ");
        if (module->library != 0)
            line.add("member ").add(module->file, module->file_size).add(" of ");
        line.add(module->path);
        break;
    case Place::library: line.addf("library %s", origin.library); break;
    case Place::member:
        line.add("member ").add(module->file, module->file_size).addf(" of %s", module->path);
        break;
    case Place::file: line.addf("file %s", module->path); break;
    }
    line.write();
}

bool load_library_traced(const char* name, size_t size) {
    const bool loaded_before = library_loaded(name, size);
    bool loaded = loaded_before;
    if (!loaded_before) {
        // Held only when there is something to load: a library loaded already costs no system call.
        SignalHold hold;
        loaded = load_library(name, size, library_files());
    }
    if (trace::on(trace::calls)) {
        const char* path = library_path(name, size);
        trace::say("call \"%.*s\": %s%s", static_cast<int>(size), name,
                   loaded_before ? "library loaded already, "
                   : loaded      ? "library "
                                 : "",
                   loaded ? path : "library not found");
    }
    return loaded;
}

void cancel(const char* name, size_t size) {
    SignalHold hold;
    // A released library takes its programs with it, COBOL ones aside.
    if (release_library(name, size, remove_modules_of))
        return trace_cancel("cancel", name, size, "library released");
    Module* module = loaded_module(name, size);
    // libcob keeps pointers into a COBOL module once entered: it stays loaded.
    if (module == nullptr) return trace_cancel("cancel", name, size, "not loaded");
    if (module->cobol) return trace_cancel("cancel", name, size, "kept loaded (COBOL)");
    trace_cancel("cancel", name, size, "released");
    remove_module(*module);
}

namespace {

CallOutcome call_module(const char* name, size_t size, void* const* items, size_t count) {
    if (count > item_max) return CallOutcome{false, failed_call_value};
    Module* module;
    {
        // One hold for the lookup and the entering: the program runs outside it.
        SignalHold hold;
        Origin origin;
        module = callable_module(name, size, origin);
        trace_service("call", name, size, origin);
        if (module == nullptr) return CallOutcome{false, failed_call_value};
        enter(*module, command_line().handed_on, command_line().handed_on_size, false);
    }
    return CallOutcome{true, call_entry(module->entry, items, count)};
}

}  // namespace

CallOutcome call_named(const char* name, size_t size, void* const* items, size_t count) {
    if (names::has_extension(name, size, "LBR", 3)) {
        const bool loaded = load_library_traced(name, size);
        return CallOutcome{loaded, loaded ? 0 : failed_call_value};
    }
    return call_module(name, size, items, count);
}

void* program_entry(const char* name, size_t size, Origin* origin) {
    if (Module* module = loaded_module(name, size)) {
        module->cobol = true;
        if (origin != nullptr) *origin = Origin{Place::loaded, module, nullptr};
        return module->entry;
    }
    Module* definer = nullptr;
    if (void* entry =
            loaded_entry(name + base_start(name, size), size - base_start(name, size), &definer)) {
        definer->cobol = true;
        if (origin != nullptr) *origin = Origin{Place::defined, definer, nullptr};
        return entry;
    }
    if (names::has_extension(name, size, "LBR", 3)) {
        SignalHold hold;
        if (!load_library(name, size, library_files())) return nullptr;
        if (origin != nullptr) *origin = Origin{Place::library, nullptr, library_path(name, size)};
        return reinterpret_cast<void*>(library_loaded_entry);
    }
    // Nothing since the first question has loaded a module: not asked again.
    Origin found;
    Module* module = callable_module(name, size, found, true);
    if (module == nullptr) return nullptr;
    if (origin != nullptr) *origin = found;
    module->cobol = true;
    return module->entry;
}

bool cancel_program_of_cobol(const char* name, size_t size) {
    // Nothing is unloaded unless a library is released: no hold, and no system call, otherwise.
    if (library_loaded(name, size)) {
        SignalHold hold;
        return release_library(name, size, remove_modules_of);
    }
    const Module* module = loaded_module(name, size);
    return module != nullptr && !module->on_libcob;
}

void start(const char* name, size_t size, const char* text, size_t text_size) {
    if (text_size > text_max) text_size = text_max;
    memcpy(command_line().handed_on, text, text_size);
    command_line().handed_on_size = text_size;
    Module* module;
    {
        // One hold for the lookup and the entering: the program runs outside it.
        SignalHold hold;
        module = started_module(name, size, hold);
        if (module != nullptr) {
            notes::drop();
            enter(*module, command_line().handed_on, command_line().handed_on_size, true);
        }
    }
    if (module != nullptr) end_process(exit_status(call_entry(module->entry, nullptr, 0)));
}

void stop_run(uint16_t code) { end_process(code > 255 ? 255 : code); }

}  // namespace coblib
