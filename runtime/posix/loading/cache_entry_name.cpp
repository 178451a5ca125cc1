#include "runtime/posix/loading/cache_entry_name.h"

#include <string.h>

namespace coblib {

namespace {

// Written by hand: printf's machinery is several pages of libc code that a
// launch would otherwise touch for this name alone.
class NameText {
public:
    explicit NameText(char (&name)[NAME_MAX + 1]) : name_(name) {}

    // As %llx writes it.
    void hex(unsigned long long value) {
        // Sixteen digits hold any 64-bit value. They come out lowest first and are put in reverse:
        // 0x2f gives 'f', '2' and is written "2f". The loop runs once even for zero, which gives
        // "0".
        char digits[16];
        size_t count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value != 0);
        while (count > 0) put(digits[--count]);
    }

    void put(char c) {
        // Keeps the last byte for the terminator, so at most NAME_MAX characters are stored.
        if (at_ + 1 < sizeof name_) {
            name_[at_++] = c;
        } else {
            fits_ = false;
        }
    }

    bool end() {
        name_[at_] = '\0';
        return fits_;
    }

private:
    char (&name_)[NAME_MAX + 1];
    size_t at_ = 0;
    bool fits_ = true;
};

// '%' is not plain and is itself written %25, so an escape cannot be confused with a member name
// that contains the same characters.
bool plain(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
           c == '_' || c == '-';
}

void put_library(NameText& text, const struct stat& library) {
    text.hex(static_cast<unsigned long long>(library.st_dev));
    text.put('-');
    text.hex(static_cast<unsigned long long>(library.st_ino));
    text.put('-');
    text.hex(static_cast<unsigned long long>(library.st_size));
    text.put('-');
    text.hex(static_cast<unsigned long long>(library.st_mtim.tv_sec));
    text.put('.');
    text.hex(static_cast<unsigned long>(library.st_mtim.tv_nsec));
    text.put('-');
    text.hex(static_cast<unsigned long long>(library.st_ctim.tv_sec));
    text.put('.');
    text.hex(static_cast<unsigned long>(library.st_ctim.tv_nsec));
}

// Steps over a number as NameText::hex writes it, then over `after`.
bool skip_hex(const char*& at, char after) {
    const char* start = at;
    while ((*at >= '0' && *at <= '9') || (*at >= 'a' && *at <= 'f')) ++at;
    const size_t digits = static_cast<size_t>(at - start);
    if (digits == 0 || digits > 16 || (digits > 1 && *start == '0') || *at != after) return false;
    ++at;
    return true;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The library's identity and the dash after it; null when the name does not start so.
const char* after_library(const char* name) {
    const char* at = name;
    const char separators[] = {'-', '-', '-', '.', '-', '.', '-'};
    for (char after : separators) {
        if (!skip_hex(at, after)) return nullptr;
    }
    return at;
}

bool is_decimal(const char*& at, char after) {
    const char* start = at;
    while (*at >= '0' && *at <= '9') ++at;
    if (at == start || *at != after) return false;
    ++at;
    return true;
}

bool library_named(const struct stat& library, const char* end, char (&name)[NAME_MAX + 1]) {
    NameText text(name);
    put_library(text, library);
    for (const char* c = end; *c != '\0'; ++c) text.put(*c);
    return text.end();
}

}  // namespace

bool cache_index_name(const struct stat& library, char (&name)[NAME_MAX + 1]) {
    return library_named(library, "-index", name);
}

bool cache_library_name(const struct stat& library, char (&name)[NAME_MAX + 1]) {
    return library_named(library, "-library", name);
}

CacheName kind_of_cache_name(const char* name) {
    const char* at = name;
    if (strncmp(at, ".tmp-", 5) == 0) {
        at += 5;
        return is_decimal(at, '-') && is_decimal(at, '\0') ? CacheName::temporary
                                                           : CacheName::other;
    }
    at = after_library(name);
    if (at == nullptr) return CacheName::other;
    if (strcmp(at, "index") == 0) return CacheName::index;
    if (strcmp(at, "library") == 0) return CacheName::library;
    if (!skip_hex(at, '-') || !skip_hex(at, '-') || *at == '\0') return CacheName::other;
    for (; *at != '\0'; ++at) {
        if (*at == '%') {
            if (!is_hex_digit(at[1]) || !is_hex_digit(at[2])) return CacheName::other;
            at += 2;
        } else if (!plain(static_cast<unsigned char>(*at))) {
            return CacheName::other;
        }
    }
    return CacheName::entry;
}

size_t library_part_size(const char* name) {
    const char* at = after_library(name);
    return at == nullptr ? 0 : static_cast<size_t>(at - name - 1);
}

bool cache_entry_name(const struct stat& library, uint64_t start, size_t size, const char* file,
                      size_t file_size, char (&name)[NAME_MAX + 1]) {
    NameText text(name);
    put_library(text, library);
    text.put('-');
    text.hex(start);
    text.put('-');
    text.hex(size);
    text.put('-');
    for (size_t i = 0; i < file_size; ++i) {
        const unsigned char c = static_cast<unsigned char>(file[i]);
        if (plain(c)) {
            text.put(static_cast<char>(c));
        } else {
            text.put('%');
            text.put("0123456789ABCDEF"[c >> 4]);
            text.put("0123456789ABCDEF"[c & 0xf]);
        }
    }
    return text.end();
}

}  // namespace coblib
