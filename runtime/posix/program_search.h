#pragma once
// The one search order for every program the run-time calls or starts.

#include <stddef.h>

#include "runtime/posix/loading/checked_file.h"
#include "runtime/posix/loading/libraries.h"
#include "runtime/posix/loading/modules.h"
#include "runtime/posix/loading/program_image.h"
#include "runtime/posix/trace.h"
#include "runtime/protocol.h"

namespace coblib {

// The names a program is looked for under: the name itself when it has an
// extension, else the name with .GNT and then with .INT.
struct Candidates {
    char names[2][protocol::name_width + 4];
    size_t sizes[2];
    size_t count;
};
bool candidates_of(const char* name, size_t size, Candidates& candidates);

// Where a program was found. find_program answers nowhere, loaded, member
// or file; a COBOL CALL also finds an entry defined in a loaded module, or
// a library it loads (programs.h).
enum class Place { nowhere, loaded, defined, library, member, file };

struct Found {
    Place place;
    // The module, when the program is already loaded.
    Module* module;
};

// First among the programs already loaded; then, for each candidate name in
// turn, among the members of the loaded libraries, newest library first, and
// under its exact name in the current directory; then, for each candidate
// name in turn, under its exact name on the search path (search_path.h);
// only then under a name that matches without regard to case, in the
// current directory and then on the search path. What was found goes into
// `image`; `file` holds a file open, checked, for it.
Found find_program(const char* name, size_t size, ProgramImage& image, CheckedFile& file);

// find_program past the programs loaded, for a caller that has just asked
// loaded_module itself.
Found find_program_not_loaded(const char* name, size_t size, ProgramImage& image,
                              CheckedFile& file);

// Where a library is looked for: here, then on the search path, a file
// passed over when it may not be taken as code (search_path.h).
const LibraryFiles& library_files();

// Whether `program` (or, without an extension, its .GNT or .INT) is a member of the loaded
// `library`.
bool library_has(const char* library, size_t library_size, const char* program,
                 size_t program_size);

// Every place find_program looks for `name`, in its order, added to `line`
// for a CALL that found nothing.
void describe_search(const char* name, size_t size, trace::Line& line);

}  // namespace coblib
