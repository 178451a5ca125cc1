/*
 * Turns a program name into one or two candidate file names and looks for them round by round, in
 * the order a constant table fixes. The first look that succeeds ends the search and leaves the
 * program described in the caller's image; for a file, the caller's checked file is left open as
 * well. The loaded modules are asked before that table is used. A failed search is described by
 * walking the same table, so the places are told in the order they were tried. Library files and
 * library membership are answered here too, the latter with the same candidates.
 */
#include "runtime/posix/program_search.h"

#include <stdlib.h>
#include <string.h>

#include "runtime/posix/loading/libraries.h"
#include "runtime/posix/search/search_path.h"

namespace coblib {

namespace {

using Resolver = bool (*)(const char* name, size_t width, Path& path, const Taker& taker);

// A file the search finds is opened and checked there: one that may not be
// taken is passed over, and the search goes on.
bool open_program_found(void* context, const char* path) {
    return static_cast<CheckedFile*>(context)->open_if(path, may_take_file) ==
           CheckedFile::Opened::taken;
}

// The name is resolved in a path's room of its own: gone again before the
// program is loaded, it is on no stack the loader or a member's lookup runs on.
[[gnu::noinline]] bool file_image(const char* name, size_t size, ProgramImage& image,
                                  CheckedFile& file, Resolver resolve) {
    Path found;
    const Taker taker{open_program_found, &file};
    // The taker has opened the file by the time this succeeds, so each way out below either hands
    // it on open or closes it.
    if (!resolve(name, size, found, taker)) return false;
    const size_t path_size = strlen(found.text);
    const size_t base = base_start(found.text, path_size);
    // For "/opt/app/PAY.GNT" the path size is 16 and the base 9, which leaves a file name of 7.
    image.file_size = path_size - base;
    // The image may already own a path, which is reused or grown. It is replaced only on success,
    // so after a failure the old block still belongs to the image.
    char* path = image.file_size > runtime::archive_name_max
                     ? nullptr
                     : static_cast<char*>(realloc(image.path, path_size + 1));
    if (path == nullptr) {
        // The search goes on to its next look after a failure, and must not carry this file along.
        file.close();
        return false;
    }
    memcpy(path, found.text, path_size + 1);
    image.path = path;
    image.read_from(file.fd(), 0, static_cast<size_t>(file.size()));
    image.device = file.info().st_dev;
    image.inode = file.info().st_ino;
    memcpy(image.file, found.text + base, image.file_size + 1);
    // Zero marks an image that comes from a file of its own rather than from a library.
    image.library = 0;
    image.library_noexec = false;
    return true;
}

// The open in open_program_found tells whether the file is there: no lookup before it.
bool exact_here(const char* name, size_t width, Path& path, const Taker& taker) {
    return spell_file(name, width, path) && taker.take(taker.context, path.text);
}
bool variant_here(const char* name, size_t width, Path& path, const Taker& taker) {
    return resolve_file(name, width, path, Match::variant) && taker.take(taker.context, path.text);
}
bool exact_elsewhere(const char* name, size_t width, Path& path, const Taker& taker) {
    return find_in_search_path(name, width, path, Match::exact, &taker);
}
bool variant_elsewhere(const char* name, size_t width, Path& path, const Taker& taker) {
    return find_in_search_path(name, width, path, Match::variant, &taker);
}

// Binds the resolver at compile time, so that each way of finding a file has the plain signature
// the table of looks stores.
template <Resolver resolve>
bool file_by(const char* name, size_t size, ProgramImage& image, CheckedFile& file) {
    return file_image(name, size, image, file, resolve);
}

// Leaves the checked file untouched: a member is described by the image alone.
bool member(const char* name, size_t size, ProgramImage& image, CheckedFile&) {
    return find_member(name, size, image);
}

// What one look needs to name itself. It is built anew for every look, so `any` starts false and
// the first library is introduced by " of ", later ones by a comma.
struct Describing {
    trace::Line& line;
    const char* name;
    size_t size;
    bool bare;
    size_t libraries;
    bool any;
};

void add_library(void* context, const char* library, size_t library_size, const char* path) {
    auto& d = *static_cast<Describing*>(context);
    d.line.add(d.any ? ", " : " of ").add(library, library_size).addf(" (%s)", path);
    d.any = true;
}

void add_folder(void* context, const char* folder, size_t folder_size) {
    auto& d = *static_cast<Describing*>(context);
    // The folder must not be empty, as its last byte is read. "/opt" gives "; /opt/PAY.GNT", while
    // "/" gives "; /PAY.GNT" without a second slash.
    const bool slash = folder[folder_size - 1] == '/';
    d.line.add("; ").add(folder, folder_size).add(slash ? "" : "/").add(d.name, d.size);
}

void count_library(void* context, const char*, size_t, const char*) {
    ++*static_cast<size_t*>(context);
}

// A name with a folder part is no member, and is looked for nowhere else.
void say_member(Describing& d, size_t) {
    if (!d.bare || d.libraries == 0) return;
    d.line.add("; member ").add(d.name, d.size);
    each_library(add_library, &d);
}

void say_here(Describing& d, size_t) {
    // Room for the longest candidate: a full-width name, a four-byte extension and the closing
    // NUL, which candidates do not carry themselves.
    char file[protocol::name_width + 4 + 1];
    memcpy(file, d.name, d.size);
    file[d.size] = '\0';
    char* here = absolute_copy(file);
    // Without an absolute path the name is told as it stands; freeing null afterwards does
    // nothing.
    d.line.add("; ").add(here != nullptr ? here : file);
    free(here);
}

void say_elsewhere(Describing& d, size_t) {
    if (d.bare) each_search_folder(add_folder, &d);
}

// Said once for both rounds of variants, here and elsewhere.
void say_variants(Describing& d, size_t candidate) {
    if (candidate != 0) return;
    d.line.add(d.bare
                   ? "; then each of these files under a name that matches without regard to case"
                   : "; then that file under a name that matches without regard to case");
}

// Fills the table's last row, since the description calls every look's `say` without testing for
// null.
void say_nothing(Describing&, size_t) {}

// One place a candidate name is looked for, and how a search that found
// nothing names it.
struct Look {
    bool (*find)(const char* name, size_t size, ProgramImage& image, CheckedFile& file);
    Place place;
    void (*say)(Describing& d, size_t candidate);
};

// A round tries its looks for each candidate name in turn before the next
// round starts.
struct Round {
    // A round with one look leaves the second slot null, so loops must stop at `count`.
    Look looks[2];
    size_t count;
};

// Elsewhere only once no candidate is here, and exact names everywhere
// before any folder is read for a variant.
constexpr Round rounds[] = {
    {{{member, Place::member, say_member}, {file_by<exact_here>, Place::file, say_here}}, 2},
    {{{file_by<exact_elsewhere>, Place::file, say_elsewhere}}, 1},
    {{{file_by<variant_here>, Place::file, say_variants}}, 1},
    {{{file_by<variant_elsewhere>, Place::file, say_nothing}}, 1},
};

}  // namespace

void describe_search(const char* name, size_t size, trace::Line& line) {
    size_t libraries = 0;
    each_library(count_library, &libraries);
    line.add(libraries == 0 ? "the programs loaded (no library loaded)" : "the programs loaded");
    Candidates candidates;
    // An empty or overlong name has no candidates: the line then ends after the loaded programs.
    if (!candidates_of(name, size, candidates)) return;
    const bool bare = base_start(name, size) == 0;
    for (const Round& round : rounds) {
        for (size_t i = 0; i < candidates.count; ++i) {
            for (size_t j = 0; j < round.count; ++j) {
                Describing d{line, candidates.names[i], candidates.sizes[i],
                             bare, libraries,           false};
                round.looks[j].say(d, i);
            }
        }
    }
}

// The names are written without a closing NUL, so they are to be read with their sizes. "PAY"
// becomes "PAY.GNT" and "PAY.INT", both of size 7; "PAY.INT" stays the only candidate.
bool candidates_of(const char* name, size_t size, Candidates& candidates) {
    // This bound is what makes the copies below fit, extension included.
    if (size == 0 || size > protocol::name_width) return false;
    if (has_extension(name, size)) {
        memcpy(candidates.names[0], name, size);
        candidates.sizes[0] = size;
        candidates.count = 1;
        return true;
    }
    const char* extensions[2] = {".GNT", ".INT"};
    for (size_t i = 0; i < 2; ++i) {
        memcpy(candidates.names[i], name, size);
        memcpy(candidates.names[i] + size, extensions[i], 4);
        candidates.sizes[i] = size + 4;
    }
    candidates.count = 2;
    return true;
}

Found find_program(const char* name, size_t size, ProgramImage& image, CheckedFile& file) {
    // Asked with the name as given, before any candidate is made; image and file stay untouched
    // when it answers.
    if (Module* module = loaded_module(name, size)) return Found{Place::loaded, module};
    return find_program_not_loaded(name, size, image, file);
}

Found find_program_not_loaded(const char* name, size_t size, ProgramImage& image,
                              CheckedFile& file) {
    Candidates candidates;
    if (!candidates_of(name, size, candidates)) return Found{Place::nowhere, nullptr};
    for (const Round& round : rounds) {
        // In the first round "PAY" is tried as member PAY.GNT, file PAY.GNT, member PAY.INT, file
        // PAY.INT, so a .GNT file here wins over an .INT member.
        for (size_t i = 0; i < candidates.count; ++i) {
            for (size_t j = 0; j < round.count; ++j) {
                const Look& look = round.looks[j];
                if (look.find(candidates.names[i], candidates.sizes[i], image, file)) {
                    // The module is null because nothing is loaded yet: the caller does that from
                    // the image.
                    return Found{look.place, nullptr};
                }
            }
        }
    }
    return Found{Place::nowhere, nullptr};
}

namespace {

bool find_library_file(const char* name, size_t size, Path& path,
                       bool (*take)(void* context, const char* path), void* context) {
    // The taker lives only for this call, which is as long as the search needs it.
    const Taker taker{take, context};
    return find_here_or_on_search_path(name, size, path, &taker);
}

constexpr LibraryFiles searched_library_files{find_library_file, may_take_file};

}  // namespace

const LibraryFiles& library_files() { return searched_library_files; }

bool library_has(const char* library, size_t library_size, const char* program,
                 size_t program_size) {
    Candidates candidates;
    // Only a library already loaded is asked; this never loads one.
    if (!library_loaded(library, library_size) ||
        !candidates_of(program, program_size, candidates)) {
        return false;
    }
    for (size_t i = 0; i < candidates.count; ++i) {
        if (library_has_member(library, library_size, candidates.names[i], candidates.sizes[i])) {
            return true;
        }
    }
    return false;
}

}  // namespace coblib
