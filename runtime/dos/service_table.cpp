// The resident run-time's service: one request at a time, on the caller's
// fields named by far pointers. Fields are copied in and the ones a service
// fills are copied back, so each service works on near copies of bounded size.
// Those copies stay out of the frames a nested call keeps (out-of-line
// handlers): each level of nesting takes from the one service stack.

#include "runtime/dos/coblib.h"
#include "runtime/dos/programs.h"
#include "runtime/dos/reasons.h"
#include "runtime/file_name.h"
#include "runtime/protocol.h"

namespace dos {
namespace {

// Every field the launcher hands over fits; a wider one is refused.
constexpr size_t kFieldRoom = protocol::text_width;

// The field points into this object's own bytes, so a Copy must be filled in place and passed by
// reference; a copied one would still point at the first one's bytes.
struct Copy {
    char bytes[kFieldRoom];
    runtime::Field field;
};

// The width is checked before a byte moves. On false the copy stays uninitialised, so callers must
// stop there and not read it.
bool copy_in(const FarField& from, Copy& copy) {
    if (from.width > kFieldRoom) return false;
    copy_from(copy.bytes, from.at, from.width);
    copy.field = runtime::Field{copy.bytes, from.width};
    return true;
}

// Takes the length from the far field, not from the copy: pass the same field that copy_in
// accepted, or the read may run past the bytes.
void copy_back(const FarField& to, const Copy& copy) { copy_to(to.at, copy.bytes, to.width); }

// A length byte, then the name: the name's width is the smaller of the two.
bool length_prefixed_name(const Copy& copy, Name& name) {
    // An empty field has no length byte, and its width less one would wrap round below.
    if (copy.field.width == 0) return false;
    // Through unsigned char, a length byte of 200 stays 200; a signed char would widen to a huge
    // size.
    size_t width = static_cast<unsigned char>(copy.bytes[0]);
    // A 9-byte field whose length byte says 20 gives a name of 8.
    if (width > copy.field.width - 1) width = copy.field.width - 1;
    return make_name(copy.bytes + 1, width, name);
}

bool name_in(const FarField& from, Name& name) {
    Copy copy;
    return copy_in(from, copy) && make_name(copy.bytes, copy.field.width, name);
}

[[gnu::noinline]] void display(const FarField& text) {
    // A wide text goes out in parts: every byte of the field is written.
    char part[kFieldRoom];
    // Each step takes at most what is left, so the count ends exactly on the width: a field of
    // kFieldRoom + 10 bytes takes two writes, the second of 10.
    for (uint16_t done = 0; done < text.width;) {
        const uint16_t left = static_cast<uint16_t>(text.width - done);
        const uint16_t size = left < sizeof part ? left : sizeof part;
        copy_from(part, FarPtr{static_cast<uint16_t>(text.at.offset + done), text.at.segment},
                  size);
        write(kStdout, part, size);
        done = static_cast<uint16_t>(done + size);
    }
}

[[gnu::noinline]] void accept_command_line(Request& request) {
    Copy text;
    if (request.count < 1 || !copy_in(request.fields[0], text)) return;
    // The copy in gave only the width that matters here; the spaces replace the caller's old text,
    // so a 5-character line in an 8-byte field ends in three spaces.
    runtime::fill_spaces(text.field);
    const CommandLine& line = runs().current().line;
    // A line longer than the field is cut at the field's width.
    for (size_t i = 0; i < line.size && i < text.field.width; ++i) text.bytes[i] = line.text[i];
    copy_back(request.fields[0], text);
}

[[gnu::noinline]] void set_command_line(Request& request) {
    Copy text;
    if (request.count < 1 || !copy_in(request.fields[0], text)) return;
    // The line is kept with the current run, where accept_command_line reads it and start_program
    // hands it on.
    set_text(text.bytes, runtime::trimmed_width(text.field), runs().current().line);
}

[[gnu::noinline]] void call_program(Request& request) {
    Name name;
    // Set before the checks, so that a request without a usable name still answers "not found".
    request.found = 0;
    request.value = kNotFound;
    if (request.count < 1 || !name_in(request.fields[0], name)) return;
    // Field 0 is the name and the rest are the called program's items, passed as far pointers
    // without the width limit of a Copy. The count is at least 1 here, so the subtraction cannot
    // wrap.
    request.found = programs().call(name, request.fields + 1, request.count - 1u, request.value);
}

void cancel_program(Request& request) {
    Name name;
    if (request.count >= 1 && name_in(request.fields[0], name)) programs().cancel(name);
}

[[gnu::noinline]] void split_file_name(Request& request) {
    Copy name, dir, file, spare;
    // The output fields are copied in too, since that sets their widths. If one of the four is too
    // wide, nothing is written back.
    if (request.count < 4 || !copy_in(request.fields[0], name) ||
        !copy_in(request.fields[1], dir) || !copy_in(request.fields[2], file) ||
        !copy_in(request.fields[3], spare))
        return;
    runtime::split_file_name(name.field, dir.field, file.field, spare.field);
    // Only the folder and the file go back; whatever the split leaves in the fourth field is
    // dropped.
    copy_back(request.fields[1], dir);
    copy_back(request.fields[2], file);
}

[[gnu::noinline]] void join_file_name(Request& request) {
    Copy result, dir, file, ext;
    if (request.count < 4 || !copy_in(request.fields[0], result) ||
        !copy_in(request.fields[1], dir) || !copy_in(request.fields[2], file) ||
        !copy_in(request.fields[3], ext))
        return;
    runtime::join_file_name(result.field, dir.field, file.field, ext.field);
    copy_back(request.fields[0], result);
}

// The code is the field's first byte, compared unsigned so that codes above 127 match as well.
bool function_is(const FarField& field, uint8_t code) {
    Copy function;
    return copy_in(field, function) && function.field.width >= 1 &&
           static_cast<unsigned char>(function.bytes[0]) == code;
}

// Field 0 takes the answer, field 1 holds the function code and field 2 the length-prefixed
// library name. A malformed request leaves the answer untouched, while an unusable name answers
// "not loaded".
[[gnu::noinline]] void query_library(Request& request) {
    Copy answer, library;
    Name name;
    if (request.count < 3 || !function_is(request.fields[1], protocol::query_function) ||
        !copy_in(request.fields[0], answer) || answer.field.width < 1 ||
        !copy_in(request.fields[2], library))
        return;
    const bool loaded = length_prefixed_name(library, name) && programs().library_loaded(name);
    // Only the first byte changes; the rest of the answer field goes back as it came.
    answer.bytes[0] =
        static_cast<char>(loaded ? protocol::library_loaded : protocol::library_not_loaded);
    copy_back(request.fields[0], answer);
}

// Kept apart from start_program so that its field copies are off the stack before the program
// starts.
[[gnu::noinline]] bool program_to_start(const Request& request, Name& name) {
    Copy program;
    return request.count >= 3 && function_is(request.fields[1], protocol::start_function) &&
           copy_in(request.fields[2], program) && length_prefixed_name(program, name);
}

void start_program(Request& request) {
    Name name;
    if (!program_to_start(request, name)) return;
    const CommandLine& line = runs().current().line;
    // Coming back means the start failed; the request is then returned to the caller unchanged.
    programs().start(name, line.text, line.size);
}

[[gnu::noinline]] void library_has(Request& request) {
    Name library, program;
    // Any missing or unusable name stops the chain, so found becomes 0.
    request.found = request.count >= 2 && name_in(request.fields[0], library) &&
                    name_in(request.fields[1], program) && programs().library_has(library, program);
}

[[gnu::noinline]] void tell_reason(const Request& request) {
    Copy text;
    // Qualified because this function hides the namespace's own overloads of the same name.
    if (request.count >= 1 && copy_in(request.fields[0], text))
        dos::tell_reason(text.bytes, text.field.width);
}

// A program in the place of an ended one starts with nothing loaded.
void begin_run() {
    const uint16_t psp = current_psp();
    // Must come before the run begins: DOS can give a new program the PSP of an ended one, whose
    // libraries and modules would otherwise pass for its own.
    programs().forget(psp);
    if (runs().begin(psp)) return;
    static_assert(Runs::kMaxRuns == 8, "the message names the limit");
    dos::tell_reason(
        "coblib: 8 launcher runs are nested, the most the run-time holds: the "
        "program ends\r\n");
    terminate(255);
}

void serve(Request& request) {
    const bool has_text = request.count >= 1;
    switch (request.operation) {
    case Operation::accept_command_line: return accept_command_line(request);
    case Operation::set_command_line: return set_command_line(request);
    case Operation::display_part:
        if (has_text) display(request.fields[0]);
        return;
    case Operation::display_line:
        if (has_text) display(request.fields[0]);
        write(kStdout, "\r\n", 2);
        return;
    case Operation::call_program: return call_program(request);
    case Operation::cancel_program: return cancel_program(request);
    case Operation::split_file_name: return split_file_name(request);
    case Operation::join_file_name: return join_file_name(request);
    case Operation::query_library: return query_library(request);
    case Operation::start_program: return start_program(request);
    // Relies on end_process not returning; otherwise control would run on into the next case.
    case Operation::stop_run: end_process(request.value);
    case Operation::library_has: return library_has(request);
    case Operation::begin_run: return begin_run();
    case Operation::tell_reason: return tell_reason(request);
    }
}

}  // namespace
}  // namespace dos

extern "C" uint16_t serve_request(uint16_t offset, uint16_t segment) {
    const dos::FarPtr at{offset, segment};
    dos::Request request;
    dos::copy_from(&request, at, sizeof request);
    // Checked before any handler runs, since they trust the count as the bound of the fields
    // array. A refused request is not written back, and the result is 0 either way.
    if (request.count > dos::kMaxFields) return 0;
    dos::runs().forget_ended();
    dos::programs().forget_ended();
    dos::serve(request);
    // Carries found and value back to the caller; the handlers set them only in the near copy.
    dos::copy_to(at, &request, sizeof request);
    return 0;
}
