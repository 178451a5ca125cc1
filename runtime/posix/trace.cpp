#include "runtime/posix/trace.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "runtime/names.h"
#include "runtime/posix/escape.h"
#include "runtime/posix/line_writer.h"

namespace coblib::trace {

namespace {

static_assert(sizeof line_prefix - 1 == 8, "Line::prefix_size");

bool same_word(const char* word, size_t size, const char* known) {
    return names::same(word, size, known, strlen(known));
}

bool separator(char c) { return c == ',' || c == ' ' || c == '\t'; }

}  // namespace

unsigned topics_of(const char* value, UnknownWord unknown) {
    unsigned topics = 0;
    if (value == nullptr) return topics;
    for (const char* p = value; *p != '\0';) {
        while (separator(*p)) ++p;
        const char* word = p;
        while (*p != '\0' && !separator(*p)) ++p;
        const size_t size = static_cast<size_t>(p - word);
        if (size == 0) continue;
        if (same_word(word, size, "calls")) {
            topics |= calls;
        } else if (same_word(word, size, "cache")) {
            topics |= cache;
        } else if (unknown != nullptr) {
            unknown(word, size);
        }
    }
    return topics;
}

namespace detail {

// A mistyped word would turn the trace off without a word.
void tell_unknown(const char* word, size_t size) {
    say("COBLIB_TRACE: unknown word %.*s; the words are calls and cache", static_cast<int>(size),
        word);
}

unsigned read_wanted() {
    unsigned& wanted = run_state().trace.wanted;
    wanted = topics_of(getenv("COBLIB_TRACE"), tell_unknown) | read;
    return wanted;
}

}  // namespace detail

Line::Line() : text_(room_), size_(0), capacity_(sizeof room_), cut_(false) { add(line_prefix); }

Line::~Line() {
    if (text_ != room_) free(text_);
}

// Doubles until the text and the LF fit: with 250 bytes used of 256, 10 more need 261 and give
// 512. After a failed malloc every later call fails too.
bool Line::reserve(size_t more) {
    if (cut_) return false;
    // One byte is kept for the LF.
    if (size_ + more + 1 <= capacity_) return true;
    size_t capacity = capacity_ * 2;
    while (capacity < size_ + more + 1) capacity *= 2;
    char* grown = static_cast<char*>(malloc(capacity));
    if (grown == nullptr) {
        cut_ = true;
        return false;
    }
    // Copied by hand because realloc may not be given room_, which malloc did not supply.
    memcpy(grown, text_, size_);
    if (text_ != room_) free(text_);
    text_ = grown;
    capacity_ = capacity;
    return true;
}

Line& Line::add(const char* text) { return add(text, text == nullptr ? 0 : strlen(text)); }

void Line::escape_from(size_t start) {
    const size_t controls = count_control_bytes(text_ + start, size_ - start);
    if (controls == 0) return;
    if (!reserve(3 * controls)) {
        for (size_t i = start; i < size_; ++i) {
            if (is_control_byte(text_[i])) text_[i] = '?';
        }
        return;
    }
    size_ = start + escape_control_bytes(text_ + start, size_ - start, controls);
}

Line& Line::add(const char* text, size_t size) {
    if (size == 0 || !reserve(size)) return *this;
    memcpy(text_ + size_, text, size);
    size_ += size;
    escape_from(size_ - size);
    return *this;
}

Line& Line::vaddf(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    const size_t start = size_;
    const int needed = vsnprintf(text_ + size_, capacity_ - size_, format, args);
    if (needed > 0) {
        const size_t more = static_cast<size_t>(needed);
        if (size_ + more + 1 <= capacity_) {
            size_ += more;
        } else if (reserve(more)) {
            vsnprintf(text_ + size_, capacity_ - size_, format, again);
            size_ += more;
        }
        escape_from(start);
    }
    va_end(again);
    return *this;
}

Line& Line::addf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vaddf(format, args);
    va_end(args);
    return *this;
}

void Line::write() {
    text_[size_] = '\n';
    write_line(text_, size_ + 1);
    size_ = prefix_size;
}

void say(const char* format, ...) {
    Line line;
    va_list args;
    va_start(args, format);
    line.vaddf(format, args);
    va_end(args);
    line.write();
}

}  // namespace coblib::trace
