#include "runtime/archive.h"

#include "runtime/names.h"

namespace runtime {

namespace {

constexpr char magic[] = "!<arch>\n";
// Leaves out the NUL that closes the array above.
constexpr uint32_t magic_size = 8;
constexpr uint32_t header_size = 60;

// Where a member header's field lies, and its name in a rejection.
struct HeaderField {
    const char* what;
    uint32_t at;
    uint32_t width;
};

// The fields adjoin and fill the header exactly: each offset is the previous offset plus its
// width, and the last ends at 58 + 2 = 60.
constexpr HeaderField name_field{"member name", 0, 16};
constexpr HeaderField date_field{"member date", 16, 12};
constexpr HeaderField uid_field{"member owner", 28, 6};
constexpr HeaderField gid_field{"member group", 34, 6};
constexpr HeaderField mode_field{"member mode", 40, 8};
constexpr HeaderField size_field{"member size", 48, 10};
constexpr HeaderField end_field{"header terminator", 58, 2};

// Builds a message into the error's fixed buffer; what does not fit is dropped.
class Message {
public:
    // Creating a Message already marks the error as failed and drops its old text, so one is made
    // only on a failure path.
    explicit Message(ArchiveError& error) : error_(error) {
        error_.failed = true;
        error_.message[0] = '\0';
    }
    Message& text(const char* s) {
        while (*s != '\0') put(*s++);
        return *this;
    }
    // Quotes archive bytes so that the message stays printable. A newline becomes \x0a, and a
    // quote or backslash is escaped as well, so that the closing quote stays unambiguous.
    Message& raw(const char* s, size_t size) {
        put('"');
        for (size_t i = 0; i < size; ++i) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c >= 32 && c < 127 && c != '"' && c != '\\') {
                put(static_cast<char>(c));
            } else {
                constexpr char hex[] = "0123456789abcdef";
                put('\\');
                put('x');
                put(hex[c >> 4]);
                put(hex[c & 15]);
            }
        }
        put('"');
        return *this;
    }
    Message& number(uint32_t value) {
        // Ten digits hold the largest value, 4294967295. They are produced lowest first and put
        // out in reverse, and the do loop makes 0 print as one digit.
        char digits[10];
        size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) put(digits[--count]);
        return *this;
    }

private:
    void put(char c) {
        // The buffer has one byte more than archive_message_max, so the NUL still fits after the
        // last character. It is rewritten after each one, which keeps the text ended at every
        // step.
        if (used_ < archive_message_max) {
            error_.message[used_++] = c;
            error_.message[used_] = '\0';
        }
    }
    ArchiveError& error_;
    size_t used_ = 0;
};

bool fail_field(ArchiveError& error, const HeaderField& field, const char* raw, uint32_t header_at,
                const char* why) {
    Message(error)
        .text(field.what)
        .text(" ")
        .raw(raw, names::trailing_blanks_off(raw, field.width))
        .text(" at offset ")
        .number(header_at + field.at)
        .text(": ")
        .text(why);
    return false;
}

// NUL included: a name must survive being handed on as a C string.
bool is_control(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127;
}

// A short name ends at its '/' (GNU) or at the field's trailing blanks; it
// holds no control byte, and only blanks follow the '/'.
bool short_name(const char* name, uint32_t position, ArchiveMember& member, ArchiveError& error) {
    size_t end = 0;
    while (end < name_field.width && name[end] != '/') {
        if (is_control(name[end])) {
            return fail_field(error, name_field, name, position, "holds a control byte");
        }
        ++end;
    }
    for (size_t i = end + 1; i < name_field.width; ++i) {
        if (name[i] != ' ') {
            return fail_field(error, name_field, name, position, "not blank after its '/'");
        }
    }
    member.name_size = names::trailing_blanks_off(name, end);
    for (size_t i = 0; i < member.name_size; ++i) member.name[i] = name[i];
    return true;
}

bool memory_read(const void* context, uint32_t offset, void* out, uint32_t size) {
    const ArchiveBytes& bytes = *static_cast<const ArchiveBytes*>(context);
    // Comparing size with what is left avoids computing offset + size, which could wrap in 32
    // bits. The first test keeps the subtraction from wrapping.
    if (offset > bytes.size || size > bytes.size - offset) return false;
    uint8_t* to = static_cast<uint8_t*>(out);
    for (uint32_t i = 0; i < size; ++i) to[i] = bytes.data[offset + i];
    return true;
}

}  // namespace

ArchiveSource memory_source(const ArchiveBytes& bytes) {
    return ArchiveSource{&bytes, memory_read, bytes.size};
}

// One checked header. raw is kept because member_name takes the name from it and error messages
// quote it.
struct ArchiveReader::Header {
    char raw[header_size];
    uint32_t size;
    uint32_t data_offset;
    bool symbol_table;
    bool long_names;
};

// Digits from the field's start, then only spaces; `blank_ok` lets an
// all-blank field pass as 0, as GNU ar writes for its long-name table.
static bool read_number(const char* raw, uint32_t header_at, const HeaderField& field,
                        uint32_t base, bool blank_ok, uint32_t& value, ArchiveError& error) {
    const char* field_raw = raw + field.at;
    const char* not_number = base == 8 ? "not an octal number" : "not a decimal number";
    value = 0;
    uint32_t i = 0;
    for (; i < field.width && field_raw[i] != ' '; ++i) {
        const char c = field_raw[i];
        // The upper bound follows the base: '7' is the last digit for base 8 and '9' for base 10.
        if (c < '0' || c >= static_cast<char>('0' + base)) {
            return fail_field(error, field, field_raw, header_at, not_number);
        }
        const uint32_t digit = static_cast<uint32_t>(c - '0');
        // Tests before multiplying, so value never wraps. In base 10 with value 429496729, digit 5
        // passes, as (4294967295 - 5) / 10 is 429496729, and gives 4294967295. Digit 6 lowers the
        // limit to 429496728 and is refused.
        if (value > (UINT32_MAX - digit) / base) {
            return fail_field(error, field, field_raw, header_at, "too large");
        }
        value = value * base + digit;
    }
    // i is 0 when the field starts with a blank. Even with blank_ok, the loop below still refuses
    // digits after that blank.
    if (i == 0 && !blank_ok) return fail_field(error, field, field_raw, header_at, not_number);
    for (; i < field.width; ++i) {
        if (field_raw[i] != ' ') return fail_field(error, field, field_raw, header_at, not_number);
    }
    return true;
}

bool ArchiveReader::read_header(uint32_t position, Header& header, ArchiveError& error) const {
    if (position > source_.size || source_.size - position < header_size) {
        Message(error)
            .text("member header at offset ")
            .number(position)
            .text(": needs 60 bytes, ")
            .number(position > source_.size ? 0 : source_.size - position)
            .text(" left");
        return false;
    }
    if (!source_.read(source_.context, position, header.raw, header_size)) {
        Message(error).text("member header at offset ").number(position).text(": cannot be read");
        return false;
    }
    const char* end = header.raw + end_field.at;
    if (end[0] != '`' || end[1] != '\n') {
        return fail_field(error, end_field, end, position, "not \"`\\n\"");
    }
    uint32_t ignored = 0;
    if (!read_number(header.raw, position, date_field, 10, true, ignored, error) ||
        !read_number(header.raw, position, uid_field, 10, true, ignored, error) ||
        !read_number(header.raw, position, gid_field, 10, true, ignored, error) ||
        !read_number(header.raw, position, mode_field, 8, true, ignored, error) ||
        !read_number(header.raw, position, size_field, 10, false, header.size, error)) {
        return false;
    }
    header.data_offset = position + header_size;
    if (header.size > source_.size - header.data_offset) {
        return fail_field(error, size_field, header.raw + size_field.at, position,
                          "runs past the end of the archive");
    }
    const char* name = header.raw + name_field.at;
    const size_t name_size = names::trailing_blanks_off(name, name_field.width);
    header.symbol_table =
        names::same(name, name_size, "/", 1) || names::same(name, name_size, "/SYM64/", 7);
    header.long_names = names::same(name, name_size, "//", 2);
    return true;
}

bool ArchiveReader::member_name(const Header& header, uint32_t position, ArchiveMember& member,
                                ArchiveError& error) const {
    const char* name = header.raw + name_field.at;
    const size_t size = names::trailing_blanks_off(name, name_field.width);
    member.name_size = 0;
    if (size > 1 && name[0] == '/') {
        uint32_t at = 0;
        const HeaderField reference{"member name", name_field.at + 1, name_field.width - 1};
        if (!read_number(header.raw, position, reference, 10, false, at, error)) return false;
        if (!has_long_names_)
            return fail_field(error, name_field, name, position, "no long-name table");
        if (at >= long_names_size_) {
            return fail_field(error, name_field, name, position, "beyond the long-name table");
        }
        for (uint32_t i = at; i < long_names_size_; ++i) {
            char c = 0;
            if (!source_.read(source_.context, long_names_offset_ + i, &c, 1)) {
                return fail_field(error, name_field, name, position, "long name cannot be read");
            }
            if (c == '\n') {
                if (member.name_size == 0 || member.name[member.name_size - 1] != '/') {
                    return fail_field(error, name_field, name, position,
                                      "long name does not end in \"/\\n\"");
                }
                --member.name_size;
                break;
            }
            if (member.name_size > 0 && member.name[member.name_size - 1] == '/') {
                return fail_field(error, name_field, name, position, "long name holds a '/'");
            }
            if (is_control(c)) {
                return fail_field(error, name_field, name, position,
                                  "long name holds a control byte");
            }
            // One byte more than a name holds: room for the '/' that ends it.
            if (member.name_size > archive_name_max) {
                return fail_field(error, name_field, name, position, "long name too long");
            }
            member.name[member.name_size++] = c;
            if (i + 1 == long_names_size_) {
                return fail_field(error, name_field, name, position, "long name has no end");
            }
        }
    } else if (!short_name(name, position, member, error)) {
        return false;
    }
    if (member.name_size == 0) return fail_field(error, name_field, name, position, "empty");
    member.name[member.name_size] = '\0';
    return true;
}

bool ArchiveReader::open(ArchiveError& error) {
    error.failed = false;
    error.message[0] = '\0';
    char start[magic_size] = {};
    const uint32_t available = source_.size < magic_size ? source_.size : magic_size;
    bool magic_ok =
        source_.size >= magic_size && source_.read(source_.context, 0, start, magic_size);
    for (uint32_t i = 0; magic_ok && i < magic_size; ++i) magic_ok = start[i] == magic[i];
    if (!magic_ok) {
        if (available > 0 && !source_.read(source_.context, 0, start, available)) {
            Message(error).text("archive magic at offset 0: cannot be read");
            return false;
        }
        Message(error)
            .text("archive magic ")
            .raw(start, available)
            .text(" at offset 0: not \"!<arch>\\n\"");
        return false;
    }
    // The long-name table, when present, comes before every member that uses it.
    uint32_t position = magic_size;
    for (int i = 0; i < 2 && position < source_.size; ++i) {
        Header header;
        if (!read_header(position, header, error)) return false;
        if (header.long_names) {
            has_long_names_ = true;
            long_names_offset_ = header.data_offset;
            long_names_size_ = header.size;
            break;
        }
        if (!header.symbol_table) break;
        position = header.data_offset + header.size + (header.size & 1);
    }
    return true;
}

uint32_t ArchiveReader::first() const { return magic_size; }

bool ArchiveReader::next(uint32_t position, ArchiveMember& member, ArchiveError& error) const {
    error.failed = false;
    while (position < source_.size) {
        Header header;
        if (!read_header(position, header, error)) return false;
        const uint32_t end = header.data_offset + header.size;
        // Data is padded to an even offset; a missing pad byte at the very end is tolerated.
        const uint32_t next =
            end + (header.size & 1) > source_.size ? end : end + (header.size & 1);
        if (!header.symbol_table && !header.long_names) {
            if (!member_name(header, position, member, error)) return false;
            member.data_offset = header.data_offset;
            member.data_size = header.size;
            member.next = next;
            return true;
        }
        position = next;
    }
    return false;
}

bool ArchiveReader::find(const char* name, size_t size, ArchiveMember& member,
                         ArchiveError& error) const {
    ArchiveMember candidate;
    bool found = false;
    for (uint32_t position = first(); next(position, candidate, error); position = candidate.next) {
        if (!names::same(candidate.name, candidate.name_size, name, size)) continue;
        const bool exact = names::exact(candidate.name, candidate.name_size, name, size);
        if (exact || !found || names::before(candidate.name, member.name, size)) {
            member = candidate;
            found = true;
        }
        if (exact) return true;
    }
    return found && !error.failed;
}

bool ArchiveReader::check(ArchiveError& error) const {
    ArchiveMember member;
    // The body is empty because next does the checking, long names included; the loop ends at the
    // first error or at the end.
    for (uint32_t position = first(); next(position, member, error); position = member.next) {
    }
    return !error.failed;
}

}  // namespace runtime
