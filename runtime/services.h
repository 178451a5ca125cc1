#pragma once
// The operations the launcher needs of its COBOL run-time. Every field crosses
// as a pointer and a width, so no service can write past the end of a field.

#include <stddef.h>
#include <stdint.h>

namespace runtime {

// Read-only view of a fixed-width field.
struct Text {
    const char* data;
    size_t width;
};

// Writable view of a fixed-width field of the caller's own storage.
struct Field {
    char* data;
    size_t width;

    constexpr operator Text() const { return Text{data, width}; }
};

struct CallResult {
    bool found;
    uint16_t value;
};

class Services {
public:
    // Fills `text` with the argument text, left-aligned and blank-padded.
    virtual void accept_command_line(Field text) = 0;
    // The next program started gets `text` as its command line.
    virtual void set_command_line(Text text) = 0;
    virtual void display_part(Text text) = 0;
    virtual void display_line(Text text) = 0;
    // Calls the program (or loads the library) named by `name` up to its
    // trailing spaces, handing `items` over by reference.
    virtual CallResult call_program(Text name, const Field* items, size_t count) = 0;
    virtual void cancel_program(Text name) = 0;
    virtual void split_file_name(Text name, Field dir, Field file, Field spare) = 0;
    virtual void join_file_name(Field result, Text dir, Text file, Text ext) = 0;
    // `library` and `program` are length-prefixed names: a length byte, then the name.
    virtual void query_library(Field answer, Text function, Text library) = 0;
    // Comes back only when the program was not started.
    virtual void start_program(Field status, Text function, Text program) = 0;
    [[noreturn]] virtual void stop_run(uint16_t code) = 0;

protected:
    ~Services() = default;
};

}  // namespace runtime
