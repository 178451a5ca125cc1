#include "tools/config.h"

#include "runtime/names.h"

namespace tools {
namespace {

struct Span {
    const char* data;
    size_t size;
};

constexpr char dos_end_of_file = 26;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 32 && c != '\t') || byte == 127;
}

bool is_name_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 32 && byte < 127;
}

Span trim(Span s) {
    while (s.size > 0 && is_blank(s.data[0])) {
        ++s.data;
        --s.size;
    }
    while (s.size > 0 && is_blank(s.data[s.size - 1])) --s.size;
    return s;
}

Span slice(Span s, size_t from, size_t to) { return {s.data + from, to - from}; }

bool same_name(Span a, Span b) { return names::same(a.data, a.size, b.data, b.size); }

bool any_control(Span s) {
    for (size_t i = 0; i < s.size; ++i) {
        if (is_control(s.data[i])) return true;
    }
    return false;
}

bool all_name_bytes(Span s) {
    for (size_t i = 0; i < s.size; ++i) {
        if (!is_name_byte(s.data[i])) return false;
    }
    return true;
}

size_t find(Span s, char c) {
    size_t i = 0;
    while (i < s.size && s.data[i] != c) ++i;
    return i;
}

// The text the lines come from: a leading byte order mark dropped, and cut
// at a DOS end-of-file byte.
Span usable_text(const char* text, size_t size) {
    Span s{text, size};
    if (s.size >= 3 && static_cast<unsigned char>(s.data[0]) == 0xEF &&
        static_cast<unsigned char>(s.data[1]) == 0xBB &&
        static_cast<unsigned char>(s.data[2]) == 0xBF) {
        s = slice(s, 3, s.size);
    }
    s.size = find(s, dos_end_of_file);
    return s;
}

class Lines {
public:
    explicit Lines(Span text) : rest_(text) {}

    bool next(Span& line) {
        if (rest_.size == 0) return false;
        const size_t end = find(rest_, '\n');
        line = slice(rest_, 0, end);
        if (line.size > 0 && line.data[line.size - 1] == '\r') --line.size;
        rest_ = end < rest_.size ? slice(rest_, end + 1, rest_.size) : Span{rest_.data, 0};
        ++number_;
        return true;
    }

    uint32_t number() const { return number_; }

private:
    Span rest_;
    uint32_t number_ = 0;
};

enum class Section { none, other, matching };

// A header line's section: its tag between '[' and a final ']', blanks ignored.
Section section_of(Span header, Span tag) {
    if (header.size < 2 || header.data[header.size - 1] != ']') return Section::none;
    const Span name = trim(slice(header, 1, header.size - 1));
    if (name.size == 0) return Section::none;
    return same_name(name, tag) ? Section::matching : Section::other;
}

ConfigLookup judge_value(Span value, uint32_t line) {
    if (value.size == 0) return {ConfigOutcome::empty_value, line, nullptr, 0};
    if (value.size > program_width) return {ConfigOutcome::value_too_long, line, nullptr, 0};
    if (!all_name_bytes(value)) return {ConfigOutcome::bad_byte_in_value, line, nullptr, 0};
    return {ConfigOutcome::program_found, line, value.data, value.size};
}

}  // namespace

ConfigLookup find_initial_program(const char* text, size_t text_size, const char* tag_text,
                                  size_t tag_size) {
    const Span tag = trim({tag_text, tag_size});
    const Span program_key{"program", 7};
    ConfigLookup missing{ConfigOutcome::tag_not_found, 0, nullptr, 0};
    if (tag.size == 0) return missing;

    Lines lines(usable_text(text, text_size));
    Section section = Section::none;
    Span line;
    while (lines.next(line)) {
        if (any_control(line)) continue;
        const Span content = trim(line);
        if (content.size == 0 || content.data[0] == ';' || content.data[0] == '#') continue;
        if (content.data[0] == '[') {
            section = section_of(content, tag);
            if (section == Section::matching && missing.line == 0) {
                missing = {ConfigOutcome::no_program_key, lines.number(), nullptr, 0};
            }
            continue;
        }
        if (section != Section::matching) continue;
        const size_t equals = find(content, '=');
        if (equals == content.size) continue;
        if (!same_name(trim(slice(content, 0, equals)), program_key)) continue;
        return judge_value(trim(slice(content, equals + 1, content.size)), lines.number());
    }
    return missing;
}

const char* describe(ConfigOutcome outcome) {
    switch (outcome) {
        case ConfigOutcome::program_found: return "program found";
        case ConfigOutcome::tag_not_found: return "no section for the tag";
        case ConfigOutcome::no_program_key: return "no program key in the tag's section";
        case ConfigOutcome::empty_value: return "empty program name";
        case ConfigOutcome::value_too_long: return "program name longer than its field";
        case ConfigOutcome::bad_byte_in_value: return "program name holds a byte that is not printable ASCII";
    }
    return "unknown outcome";
}

}  // namespace tools
