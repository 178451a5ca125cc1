#pragma once
// The run-time's trace on standard error, asked for with COBLIB_TRACE: for
// `calls`, where each dynamic CALL, CANCEL and user-defined function went,
// and the launch's own loading; for `cache`, what the member cache did for
// each member. The launcher's /+T trace is its own.

#include <stdarg.h>
#include <stddef.h>

#include "runtime/posix/run_state.h"

namespace coblib::trace {

enum Topic : unsigned { calls = 1, cache = 2 };

// The topics a COBLIB_TRACE value names: words apart by commas or blanks,
// without regard to case. A word this run-time does not know names none;
// each goes to `unknown` when one is given.
using UnknownWord = void (*)(const char* word, size_t size);
unsigned topics_of(const char* value, UnknownWord unknown = nullptr);

namespace detail {
// Among the topics kept once COBLIB_TRACE is read: zero means not yet.
inline constexpr unsigned read = 1u << 31;
unsigned read_wanted();
}  // namespace detail

// Whether the trace of `topic` is on; COBLIB_TRACE is read at the first question.
inline bool on(Topic topic) {
    unsigned wanted = run_state().trace.wanted;
    if (wanted == 0) wanted = detail::read_wanted();
    return (wanted & topic) != 0;
}

// One line in the making: "coblib: ", the parts added, and LF, written whole
// by write() with one write(2), so that nothing else on standard error cuts
// it. Standard output is flushed first, so the line comes where it happened.
// Long names are kept whole: the line grows past its own room on the heap.
// Control bytes in what is added are written as \xNN (escape.h).
class Line {
public:
    Line();
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    Line& add(const char* text);
    Line& add(const char* text, size_t size);
    Line& addf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    Line& vaddf(const char* format, va_list args);
    void write();
    // What the line holds after its prefix, for a line kept to be written later.
    const char* body() const { return text_ + prefix_size; }
    size_t body_size() const { return size_ - prefix_size; }

private:
    static constexpr size_t prefix_size = 8;
    bool reserve(size_t more);
    void escape_from(size_t start);

    char room_[512];
    char* text_;
    size_t size_;
    size_t capacity_;
    bool cut_;  // the heap refused: the line ends where it could
};

// A whole line at once: "coblib: " and what `format` makes.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace coblib::trace
