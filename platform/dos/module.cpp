#include "platform/dos/module.h"

#include "runtime/program_api.h"
#include "runtime/protocol.h"

namespace dos::module {
namespace {

ModuleCall caller;

// A given width of 0 means the caller stated none, so the module's own width holds. For a module
// width of 10, a given 6 yields 6, while 0 or 20 yields 10.
size_t caller_width(size_t index, size_t width) {
    const size_t given = caller.items[index].width;
    return given != 0 && given < width ? given : width;
}

bool ask(Request& request) {
    call_far(caller.service, far(&request));
    return request.found != 0;
}

FarField field(const void* data, size_t width) {
    return FarField{far(data), static_cast<uint16_t>(width)};
}

size_t length(const char* text) {
    size_t size = 0;
    while (text[size] != '\0') ++size;
    return size;
}

}  // namespace

size_t item_count() { return caller.count; }

bool read_item(size_t index, char* to, size_t width) {
    if (index >= caller.count) return false;
    const size_t size = caller_width(index, width);
    copy_from(to, caller.items[index].at, size);
    for (size_t i = size; i < width; ++i) to[i] = ' ';
    return true;
}

// An index past the caller's items is ignored without a sign to the program.
void write_item(size_t index, const char* from, size_t width) {
    if (index < caller.count) copy_to(caller.items[index].at, from, caller_width(index, width));
}

void accept_command_line(char* text, size_t width) {
    Request request{};
    request.operation = Operation::accept_command_line;
    request.count = 1;
    request.fields[0] = field(text, width);
    ask(request);
}

void display_line(const char* text, size_t width) {
    Request request{};
    request.operation = Operation::display_line;
    request.count = 1;
    request.fields[0] = field(text, width);
    ask(request);
}

void tell_reason(const char* text, size_t size) {
    // Wide text goes in parts the run-time's copy of a field holds.
    while (size > 0) {
        const size_t part = size < protocol::text_width ? size : protocol::text_width;
        Request request{};
        request.operation = Operation::tell_reason;
        request.count = 1;
        request.fields[0] = field(text, part);
        ask(request);
        text += part;
        size -= part;
    }
}

}  // namespace dos::module

using namespace dos::module;

// The items of a call from one module to another cross without widths, as
// the original run-time's do: the called module knows its own.
extern "C" int coblib_call(const char* name, void* const* items, size_t count, int* result) {
    // Refused before any field is filled, since the name takes one of the item_max + 1 fields.
    // *result is left as it was.
    if (count > protocol::item_max) return 0;
    dos::Request request{};
    request.operation = dos::Operation::call_program;
    request.count = static_cast<uint16_t>(count + 1);
    request.fields[0] = field(name, length(name));
    // Width 0 marks the width as unknown; caller_width in the called module then uses its own.
    for (size_t i = 0; i < count; ++i) request.fields[1 + i] = field(items[i], 0);
    const bool found = ask(request);
    *result = request.value;
    return found;
}

extern "C" int coblib_library_has(const char* library, size_t library_width, const char* program,
                                  size_t program_width) {
    dos::Request request{};
    request.operation = dos::Operation::library_has;
    request.count = 2;
    request.fields[0] = field(library, library_width);
    request.fields[1] = field(program, program_width);
    return ask(request);
}

extern "C" uint16_t module_start(uint16_t offset, uint16_t segment) {
    dos::copy_from(&caller, dos::FarPtr{offset, segment}, sizeof caller);
    // read_item and write_item check an index against count alone, so a count larger than the
    // items array is treated as no items at all.
    if (caller.count > protocol::item_max) caller.count = 0;
    return program_main();
}
