/*
 * Scans INI text in pieces for one tag's initial program, or for its libraries once a sink is set.
 * feed() drops a leading byte order mark, then takes lines outside the tag's section whole through
 * whole_line() when it can; other bytes go through put(), which sorts them by line kind into key_
 * and value_ until end_line() acts on them. Both routes meet in header_read(), which alone changes
 * section_. Anything that spoils or splits a line sends it to put(), so both must count lines and
 * offsets alike. finish() must follow the last feed(): it closes an unended line and picks the
 * final answer.
 */
#include "tools/config.h"

#include "runtime/names.h"

namespace tools {
namespace {

constexpr char dos_end_of_file = 26;
constexpr unsigned char byte_order_mark[] = {0xEF, 0xBB, 0xBF};

// end_line() and library_line() index value_.bytes up to value_.kept after checking it against
// program_width alone, so a field wider than `room` would take them past the buffer.
static_assert(ConfigScan::room >= program_width, "a usable name is kept whole");

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 32 && c != '\t') || byte == 127;
}

// A byte that neither ends a line nor spoils it.
bool is_ordinary(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 32 && byte != 127) || c == '\t';
}

// Stricter than is_ordinary(): blanks and bytes from 128 up may stand in a line but not in a name.
bool is_name_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 32 && byte < 127;
}

}  // namespace

void ConfigScan::Part::clear() {
    taken = 0;
    kept = 0;
    kept_before_last = 0;
    last = 0;
    start = 0;
}

// Leading blanks are dropped, inner ones are stored and counted, and trailing ones stay outside
// `kept`, which moves only on a non-blank. For "AB ]" the end is taken 4, kept 4, kept_before_last
// 2. `taken` stops at room + 1, enough to tell "too long" from "just fits" without ever
// overflowing.
void ConfigScan::Part::take(char c, size_t offset) {
    if (is_blank(c) && taken == 0) return;
    if (taken < room) bytes[taken] = c;
    if (taken <= room) ++taken;
    if (!is_blank(c)) {
        if (kept == 0) start = offset;
        kept_before_last = kept;
        kept = taken;
        last = c;
    }
}

// The first test keeps an overlong part, whose bytes were not all stored, from being compared at
// all.
bool ConfigScan::Part::holds(const char* text, size_t size) const {
    return kept <= room && kept == size && names::same(bytes, size, text, size);
}

// Trimming moves the pointer within the caller's tag and copies nothing: " OAK  " becomes the 3
// bytes at its second position.
ConfigScan::ConfigScan(const char* tag, size_t tag_size) {
    while (tag_size > 0 && is_blank(tag[tag_size - 1])) --tag_size;
    while (tag_size > 0 && is_blank(tag[0])) {
        ++tag;
        --tag_size;
    }
    tag_ = tag;
    tag_size_ = tag_size;
    answer_ = {ConfigOutcome::tag_not_found, 0, 0, nullptr, 0};
    // Part's members have no initial values, so both are cleared before anything can read their
    // counts.
    key_.clear();
    value_.clear();
    // A blank tag matches no section: nothing to read.
    decided_ = tag_size == 0;
}

// Where the run of ordinary bytes from `i` ends, looked for a word at a
// time: stepping over lines that say nothing is most of a big file's reading.
size_t ordinary_run(const char* bytes, size_t i, size_t size) {
    using Word = unsigned long;
    // The value 1 in each byte of the word, whatever its width: 0x01010101 for 32 bits.
    // Multiplying by a byte value repeats that value in each byte.
    constexpr Word ones = ~Word{0} / 255;
    constexpr Word highs = ones * 128;
    while (size - i >= sizeof(Word)) {
        Word word;
        __builtin_memcpy(&word, bytes + i, sizeof word);
        // Marks the top bit of bytes under 32: 0x09 - 0x20 borrows and sets it, 0x41 - 0x20 = 0x21
        // does not. `& ~word` leaves out bytes from 128 up, which are ordinary text here.
        const Word below_space = (word - ones * 32) & ~word & highs;
        // A byte of 127 becomes 0, which the next line finds by the same borrow when 1 is
        // subtracted.
        const Word del = word ^ (ones * 127);
        const Word special = below_space | ((del - ones) & ~del & highs);
        if (special == 0) {
            i += sizeof word;
            continue;
        }
        // The lowest mark is exact (a borrow only spoils the bytes above
        // it), and the lowest byte is the first: the text is little-endian.
        i += static_cast<size_t>(__builtin_ctzl(special)) / 8;
        // A tab is marked as below 32 but is ordinary, so the search goes on behind it; any other
        // marked byte ends the run.
        if (bytes[i] != '\t') return i;
        ++i;
    }
    while (i < size && is_ordinary(bytes[i])) ++i;
    return i;
}

// Fails for a line cut by the end of the piece, a CR without its LF, or a control byte. Nothing
// has been changed by then except `end`, so feed() can give the same bytes to put().
bool ConfigScan::whole_line(const char* bytes, size_t at, size_t size, size_t& end) {
    const size_t content_end = ordinary_run(bytes, at, size);
    end = content_end;
    if (end + 1 < size && bytes[end] == '\r' && bytes[end + 1] == '\n') ++end;
    if (end >= size || bytes[end] != '\n') return false;
    const char* line = bytes + at;
    const size_t line_size = content_end - at;
    size_t first = 0;
    while (first < line_size && is_blank(line[first])) ++first;
    // Counted before header() runs, because header_read() and opened() record line_ as the
    // header's own 1-based line.
    ++line_;
    if (first < line_size && line[first] == '[') {
        header(line + first + 1, line_size - first - 1, offset_);
    }
    return true;
}

// For "[ OAK ] " the text is " OAK ] ": the last blank goes, ']' is found at index 5, and trimming
// between 0 and 5 leaves "OAK". An unclosed header gives an empty tag.
void ConfigScan::header(const char* text, size_t size, size_t line_start) {
    size_t last = size;
    while (last > 0 && is_blank(text[last - 1])) --last;
    const bool closed = last > 0 && text[last - 1] == ']';
    size_t from = 0, to = closed ? last - 1 : 0;
    while (from < to && is_blank(text[from])) ++from;
    while (to > from && is_blank(text[to - 1])) --to;
    header_read(closed, text + from, to - from, line_start);
}

// A header's tag stands between '[' and a final ']'; without that it opens
// no section, and still closes the one before it.
void ConfigScan::header_read(bool closed, const char* tag, size_t tag_size, size_t line_start) {
    section_ = Section::none;
    if (closed && tag_size > 0) {
        // The real size may exceed `room` when it comes from whole_line(), while from end_line()
        // it stops at room + 1 with the bytes cut. Refusing both here keeps the two routes in
        // agreement and the comparison within stored bytes.
        const bool same = tag_size <= room && tag_size == tag_size_ &&
                          names::same(tag, tag_size, tag_, tag_size_);
        section_ = same ? Section::matching : Section::other;
    } else if (broken_header_.line == 0) {
        broken_header_ = {closed ? ConfigOutcome::header_blank : ConfigOutcome::header_unclosed,
                          line_, 0, nullptr, 0};
    }
    opened(line_start);
}

// Only the first matching header is recorded. A later section of the same tag is still searched
// for a program, but no_program_key keeps the first one's line.
void ConfigScan::opened(size_t line_start) {
    if (section_ != Section::matching) return;
    if (answer_.line == 0) answer_ = {ConfigOutcome::no_program_key, line_, 0, nullptr, 0};
    if (section_line_ == 0) {
        section_line_ = line_;
        section_offset_ = line_start;
    }
}

bool ConfigScan::feed(const char* bytes, size_t size) {
    for (size_t i = 0; i < size && !decided_ && !ended_; ++i, ++offset_) {
        // Outside the tag's section a plain line whole in the piece is read
        // at once: a big file's reading is mostly such lines.
        size_t end;
        // in_line_ must be false so that `i` is a line's first byte, and started_ true so that a
        // possible byte order mark has been settled.
        if (!in_line_ && started_ && section_ != Section::matching &&
            whole_line(bytes, i, size, end)) {
            offset_ += end - i;
            i = end;
            continue;
        }
        // Of a line already known to say nothing, only its end counts.
        if (kind_ == Kind::comment && in_line_ && !cr_pending_) {
            const size_t from = i;
            i = ordinary_run(bytes, i, size);
            // When the piece ends here, the break skips the loop's own ++offset_, which is right:
            // this sum already covers every byte passed.
            offset_ += i - from;
            if (i == size) break;
        }
        const char c = bytes[i];
        if (!started_) {
            // The match may span pieces, as mark_seen_ is kept between calls. If it fails after
            // one or two bytes, those were text and are replayed below at their own offsets,
            // before the current byte.
            if (static_cast<unsigned char>(c) == byte_order_mark[mark_seen_]) {
                started_ = ++mark_seen_ == sizeof byte_order_mark;
                continue;
            }
            started_ = true;
            for (uint8_t at = 0; at < mark_seen_; ++at)
                put(static_cast<char>(byte_order_mark[at]), at);
        }
        put(c, offset_);
    }
    return decided_;
}

ConfigLookup ConfigScan::finish() {
    // The text ended inside a possible byte order mark, so the bytes held back are plain text
    // after all.
    if (!started_) {
        started_ = true;
        for (uint8_t at = 0; at < mark_seen_ && !decided_; ++at) {
            put(static_cast<char>(byte_order_mark[at]), at);
        }
    }
    // A last line without a line end counts; a CR at its end goes.
    if (!decided_ && in_line_) end_line();
    // Only the two "nothing found" outcomes give way to a hint; a decision made at a program line
    // stands.
    if (answer_.outcome == ConfigOutcome::tag_not_found && broken_header_.line != 0) {
        answer_ = broken_header_;
    } else if (answer_.outcome == ConfigOutcome::no_program_key && suspect_.line != 0) {
        answer_ = suspect_;
        name_offset_ = suspect_offset_;
    }
    return answer_;
}

// The order of tests matters: the end-of-file byte and line ends are handled before is_control(),
// which would count them as spoiling the line.
void ConfigScan::put(char c, size_t offset) {
    if (c == dos_end_of_file) {
        ended_ = true;
        return;
    }
    if (!in_line_) begin_line(offset);
    // A CR is held until the next byte shows what it was. In "A\rB" the B marks the line as
    // spoiled; in "A\r\n" the CR vanishes.
    if (cr_pending_) {
        cr_pending_ = false;
        if (c == '\n') return end_line();
        control_ = true;
    }
    if (c == '\n') return end_line();
    if (c == '\r') {
        cr_pending_ = true;
        return;
    }
    if (is_control(c)) {
        control_ = true;
        if (section_line_ == 0) control_before_section_ = true;
        // Text holds none: what follows may be anything, however long (a sparse file).
        if (sink_ != nullptr) decided_ = true;
    }
    // A line holding a control byte is ignored whatever else it says.
    if (control_) return;
    switch (kind_) {
    case Kind::blank:
        if (is_blank(c)) return;
        if (c == '[') {
            kind_ = Kind::header;
        } else if (c == ';' || c == '#' || section_ != Section::matching) {
            // Keys outside the tag's section are never read.
            kind_ = Kind::comment;
        } else if (c == '=') {
            // With key_ still empty, end_line() reports such a line as not_key_value.
            kind_ = Kind::value;
        } else {
            kind_ = Kind::key;
            key_.take(c, offset);
        }
        return;
    case Kind::comment: return;
    case Kind::header: return key_.take(c, offset);
    case Kind::key:
        // Only the first '=' divides the line; a later one belongs to the value, so "program=A=B"
        // has the value "A=B", which is a usable name.
        if (c == '=') {
            kind_ = Kind::value;
            return;
        }
        return key_.take(c, offset);
    case Kind::value: return value_.take(c, offset);
    }
}

void ConfigScan::begin_line(size_t offset) {
    in_line_ = true;
    line_start_ = offset;
    cr_pending_ = false;
    control_ = false;
    kind_ = Kind::blank;
    key_.clear();
    value_.clear();
}

void ConfigScan::end_line() {
    in_line_ = false;
    cr_pending_ = false;
    ++line_;
    if (control_) return;
    if (kind_ == Kind::header) {
        // The libraries are those of the first matching section alone.
        if (sink_ != nullptr && section_ == Section::matching) {
            decided_ = true;
            return;
        }
        // key_ holds the text after '['. If its last non-blank byte is ']', the tag ends where the
        // non-blank before it did: "OAK ]" gives kept 5 and kept_before_last 3.
        header_read(key_.kept > 0 && key_.last == ']', key_.bytes, key_.kept_before_last,
                    line_start_);
        return;
    }
    if (section_ != Section::matching) return;
    if (kind_ == Kind::key || (kind_ == Kind::value && key_.kept == 0)) {
        return suspect(ConfigOutcome::not_key_value);
    }
    if (kind_ != Kind::value) return;
    if (sink_ != nullptr) {
        if (key_.holds("library", 7)) library_line();
        return;
    }
    if (!key_.holds("program", 7)) {
        if (!key_.holds("library", 7)) suspect(ConfigOutcome::unknown_key);
        return;
    }
    decided_ = true;
    if (value_.kept == 0) {
        answer_ = {ConfigOutcome::empty_value, line_, 0, nullptr, 0};
        return;
    }
    if (value_.kept > program_width) {
        answer_ = {ConfigOutcome::value_too_long, line_, 0, nullptr, 0};
        return;
    }
    const size_t size = value_.kept;
    for (size_t i = 0; i < size; ++i) {
        const char c = value_.bytes[i];
        if (!is_name_byte(c)) {
            // Bytes in value_ lie as they do in the text, so index and offset run together. In
            // "program=MAIN ; x" the value starts 8 bytes into the line and the blank is at index
            // 4: column 8 + 4 + 1 = 13.
            const auto column = static_cast<uint32_t>(value_.start + i - line_start_ + 1);
            answer_ = {
                is_blank(c) ? ConfigOutcome::blank_in_value : ConfigOutcome::bad_byte_in_value,
                line_, column, nullptr, 0};
            return;
        }
    }
    // The name stays intact because decided_ stops feed(), so no later line clears value_.
    answer_ = {ConfigOutcome::program_found, line_, 0, value_.bytes, size};
    name_offset_ = value_.start;
}

void ConfigScan::suspect(ConfigOutcome outcome) {
    // The first odd line wins. A library scan also gets here through lines without '=', and
    // records none.
    if (suspect_.line != 0 || sink_ != nullptr) return;
    suspect_ = {outcome, line_, 0, nullptr, 0};
    if (outcome != ConfigOutcome::unknown_key) return;
    // key_.kept may be room + 1 for a long key, one more than the bytes stored. The copy is needed
    // because the next line clears key_.
    const size_t size = key_.kept < room ? key_.kept : room;
    for (size_t i = 0; i < size; ++i) suspect_key_[i] = key_.bytes[i];
    suspect_.name = suspect_key_;
    suspect_.name_size = size;
    suspect_offset_ = key_.start;
}

// Reports a bad line and lets the scan go on, unlike a bad program line. A blank inside the name
// counts as bad_byte_in_value here.
void ConfigScan::library_line() {
    const size_t size = value_.kept;
    LibraryOutcome outcome = LibraryOutcome::library_found;
    if (size == 0) {
        outcome = LibraryOutcome::empty_value;
    } else if (size > program_width) {
        outcome = LibraryOutcome::value_too_long;
    } else {
        for (size_t i = 0; i < size; ++i) {
            if (!is_name_byte(value_.bytes[i])) outcome = LibraryOutcome::bad_byte_in_value;
        }
        if (outcome == LibraryOutcome::library_found &&
            !names::has_extension(value_.bytes, size, "LBR", 3)) {
            outcome = LibraryOutcome::not_a_library;
        }
    }
    const bool usable = outcome == LibraryOutcome::library_found;
    sink_(sink_context_, outcome, usable ? value_.bytes : nullptr, usable ? size : 0, line_);
}

bool ConfigScan::start_at_section_of(const ConfigScan& program_scan) {
    // Past a control byte a library scan reads nothing, wherever it was.
    if (program_scan.control_before_section_) {
        decided_ = true;
        return false;
    }
    if (program_scan.section_line_ == 0) return false;
    // Feeding starts in mid-text, where no byte order mark is looked for.
    started_ = true;
    section_offset_ = offset_ = program_scan.section_offset_;
    line_ = program_scan.section_line_ - 1;
    return true;
}

ConfigLookup find_initial_program(const char* text, size_t text_size, const char* tag,
                                  size_t tag_size) {
    ConfigScan scan(tag, tag_size);
    scan.feed(text, text_size);
    ConfigLookup lookup = scan.finish();
    // The name points into `scan`, which ends with this function, so it is moved to the same bytes
    // in the caller's text. This covers an unknown key as well as a found program.
    if (lookup.name != nullptr) lookup.name = text + scan.name_offset();
    return lookup;
}

const char* describe(ConfigOutcome outcome) {
    switch (outcome) {
    case ConfigOutcome::program_found: return "program found";
    case ConfigOutcome::tag_not_found: return "no section for the tag";
    case ConfigOutcome::no_program_key: return "no program key in the tag's section";
    case ConfigOutcome::empty_value: return "empty program name";
    case ConfigOutcome::value_too_long: return "program name longer than its field";
    case ConfigOutcome::blank_in_value: return "program name holds a blank";
    case ConfigOutcome::bad_byte_in_value:
        return "program name holds a byte that is not printable ASCII";
    case ConfigOutcome::header_unclosed: return "section header without its closing ]";
    case ConfigOutcome::header_blank: return "section header with no tag";
    case ConfigOutcome::unknown_key: return "unknown key; the keys are program and library";
    case ConfigOutcome::not_key_value: return "no '=' in the line: a key is written key=value";
    }
    // Reached only by a value outside the enumeration, since each enumerator has its case.
    return "unknown outcome";
}

const char* describe(LibraryOutcome outcome) {
    switch (outcome) {
    case LibraryOutcome::library_found: return "library found";
    case LibraryOutcome::empty_value: return "empty library name";
    case LibraryOutcome::value_too_long: return "library name longer than a program name's field";
    case LibraryOutcome::bad_byte_in_value:
        return "library name holds a byte that is not printable ASCII";
    case LibraryOutcome::not_a_library: return "not a library's name (NAME.LBR)";
    }
    return "unknown outcome";
}

}  // namespace tools
