#pragma once
// The one reader of the configuration file. It works over the file's bytes in
// memory, needs no heap, and builds freestanding for DOS as well.
//
// Format: INI text, lines ending in LF or CR LF; a last line without a line
// end counts. "[TAG]" opens a section, "program=NAME" in it names the tag's
// initial program. Tags and keys match without regard to case; blanks (space,
// tab) around names and values are ignored; a line whose first non-blank
// byte is ';' or '#' is a comment.
//
// Decisions for odd input:
// - The first "program" key under a matching tag decides, even when its value
//   is unusable: later keys and later sections with the same tag are not read.
//   A reader that stops at the first decision cannot be steered by text
//   appended after it.
// - A value that is empty, longer than the program field, or holds a blank or
//   a byte that is not printable ASCII gives no program. It is never cut or
//   cleaned: either could name another program. Text after the name is no
//   comment ("program=MAIN ; x" names no program): a comment is a line of
//   its own, and the reason names the blank's column.
// - A line holding a control byte (anything below 32 but tab, or 127) is
//   ignored whatever it says; inside a section it does not close it.
// - A line that starts with '[' but has no ']' at its end, or whose tag is
//   blank, closes the current section and opens none, so that its keys are not
//   taken for the previous tag's.
// - Keys before the first section, lines without '=', and unknown keys are
//   ignored. Lines may be of any length.
// - When no section has the tag, the first broken header is the answer: it
//   is likely the tag's, mistyped. When the tag's section names no program,
//   its first line without '=' or with an unknown key is: a mistyped
//   "program" line looks like either.
// - A UTF-8 byte order mark at the very start is skipped. A DOS end-of-file
//   byte (26) ends the text.
// - A blank tag matches no section.
//
// "library=NAME.LBR" lines in the same section (any number, before or after
// the program's line) name the libraries the program needs, in order; a
// second scan that asks for them reads the section to its end, or up to the
// first control byte, past which no text is (a sparse file); started where
// the scan for the program met the section, it reads nothing before. Their values
// follow the program's rules, and must name a library (extension LBR).

#include <stddef.h>
#include <stdint.h>

#include "runtime/protocol.h"

namespace tools {

// Width of the initial-program field the name goes into.
inline constexpr size_t program_width = protocol::name_width;

enum class ConfigOutcome : uint8_t {
    program_found,
    tag_not_found,
    no_program_key,
    empty_value,
    value_too_long,
    blank_in_value,
    bad_byte_in_value,
    header_unclosed,
    header_blank,
    unknown_key,
    not_key_value,
};

struct ConfigLookup {
    ConfigOutcome outcome;
    // 1-based line of the section or key that decided; 0 when no line did.
    uint32_t line;
    // 1-based byte column in that line of the byte that spoils the name, for
    // blank_in_value and bad_byte_in_value; else 0.
    uint32_t column;
    // The program's name inside the text, valid when outcome is program_found;
    // for unknown_key, the key (its first `room` bytes at most).
    const char* name;
    size_t name_size;
};

// What a library line gave: a usable name, or why not.
enum class LibraryOutcome : uint8_t {
    library_found,
    empty_value,
    value_too_long,
    bad_byte_in_value,
    not_a_library,
};
using LibrarySink = void (*)(void* context, LibraryOutcome outcome, const char* name, size_t size,
                             uint32_t line);

// Finds the initial program of `tag` (trailing and leading blanks ignored).
ConfigLookup find_initial_program(const char* text, size_t text_size, const char* tag,
                                  size_t tag_size);

// The same reader over a text that comes a piece at a time, as from a file:
// it stops at the line that decides, and what it keeps of a line is bounded,
// so a file is read only up to its answer whatever its size or line length.
class ConfigScan {
public:
    // `tag` must outlive the scan. A tag of more than `room` bytes matches no section.
    ConfigScan(const char* tag, size_t tag_size);

    // Takes the next piece of the text; true once the answer is known: the
    // rest need not be read.
    bool feed(const char* bytes, size_t size);
    // The answer, at the end of the text or once `feed` gave true. A found
    // name points into the scan's own copy of it.
    ConfigLookup finish();
    // Where a found name, or the unknown key, starts in the text.
    size_t name_offset() const { return name_offset_; }
    // Makes this a scan for the tag's libraries: each library line of its
    // section goes to `sink`, in order, and the answer is known at the
    // section's end instead of at its program line.
    void report_libraries(LibrarySink sink, void* context) {
        sink_ = sink;
        sink_context_ = context;
    }
    // Makes the libraries' scan start where `program_scan`, the finished
    // scan for the program, met the tag's first section, so that a big file
    // is not read again up to it; the scan is then to be fed from
    // section_offset() on, with what it answers unchanged. False when there
    // is nothing to read: no such section, or a control byte before it.
    bool start_at_section_of(const ConfigScan& program_scan);
    // Where the tag's first section starts in the text; 0 when it has none.
    size_t section_offset() const { return section_offset_; }

    static constexpr size_t room = 64;

private:
    // The blank-trimmed text of part of a line: its first `room` bytes, and sizes.
    struct Part {
        char bytes[room];
        // Bytes taken after the leading blanks, and of those up to the last
        // non-blank; both stop counting past `room`, where the text no
        // longer fits any field.
        size_t taken, kept;
        // `kept` before the last non-blank byte was taken, and that byte.
        size_t kept_before_last;
        char last;
        // The text offset of the first byte kept.
        size_t start;

        void clear();
        void take(char c, size_t offset);
        bool holds(const char* text, size_t size) const;
    };
    enum class Kind : uint8_t { blank, comment, header, key, value };
    enum class Section : uint8_t { none, other, matching };

    // A line that is whole from `at` in the piece and holds no byte that
    // spoils it, read at once, with `end` at its line end; false, with
    // nothing read, when the line is not so.
    bool whole_line(const char* bytes, size_t at, size_t size, size_t& end);
    // A header line's text after its '[', as end_line reads it from key_.
    void header(const char* text, size_t size, size_t line_start);
    void header_read(bool closed, const char* tag, size_t tag_size, size_t line_start);
    // What opening the tag's section records.
    void opened(size_t line_start);
    void put(char c, size_t offset);
    void begin_line(size_t offset);
    void end_line();

    const char* tag_;
    size_t tag_size_;
    size_t offset_ = 0;
    uint8_t mark_seen_ = 0;
    bool started_ = false;
    bool ended_ = false;
    bool decided_ = false;
    bool in_line_ = false;
    bool cr_pending_ = false;
    bool control_ = false;
    Kind kind_ = Kind::blank;
    Section section_ = Section::none;
    uint32_t line_ = 0;
    size_t line_start_ = 0;
    Part key_;
    Part value_;
    ConfigLookup answer_;
    size_t name_offset_ = 0;
    LibrarySink sink_ = nullptr;
    void* sink_context_ = nullptr;
    // The line and offset where the tag's first section starts (line 0: none
    // seen yet), and whether a control byte came before it.
    uint32_t section_line_ = 0;
    size_t section_offset_ = 0;
    bool control_before_section_ = false;

    void library_line();
    void suspect(ConfigOutcome outcome);

    // What answers instead of tag_not_found or no_program_key, when a line was odd.
    ConfigLookup broken_header_ = {ConfigOutcome::tag_not_found, 0, 0, nullptr, 0};
    ConfigLookup suspect_ = {ConfigOutcome::no_program_key, 0, 0, nullptr, 0};
    char suspect_key_[room];
    size_t suspect_offset_ = 0;
};

// Short description of an outcome, for diagnostics and test messages.
const char* describe(ConfigOutcome outcome);
const char* describe(LibraryOutcome outcome);

}  // namespace tools
