/*
 * Builds a cache file name by appending numbers in hexadecimal and an escaped member name to a
 * fixed buffer. Appending never fails at once: text that does not fit is dropped and remembered,
 * and the single check at the end reports it.
 */
#include "runtime/posix/loading/cache_entry_name.h"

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

}  // namespace

bool cache_entry_name(const struct stat& library, uint64_t start, size_t size, const char* file,
                      size_t file_size, char (&name)[NAME_MAX + 1]) {
    NameText text(name);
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
    text.put('-');
    text.hex(start);
    text.put('-');
    text.hex(size);
    text.put('-');
    for (size_t i = 0; i < file_size; ++i) {
        // Unsigned, so that a byte from 0x80 up gives a digit index of 8 to 15 below and not a
        // negative one. A '/' becomes %2F.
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
