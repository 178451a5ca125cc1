#include "platform/dos/environment.h"

#include "platform/dos/dos.h"
#include "runtime/names.h"

namespace dos {
namespace {

// DOS keeps an environment under 32 KB.
constexpr uint16_t kEnvironmentLimit = 0x8000;

char byte_at(uint16_t segment, uint16_t offset) {
    char c;
    copy_from(&c, FarPtr{offset, segment}, 1);
    return c;
}

uint16_t word_at(uint16_t segment, uint16_t offset) {
    uint16_t w;
    copy_from(&w, FarPtr{offset, segment}, 2);
    return w;
}

// Copies the NUL-ended string at `offset`; false when it does not fit `room`.
bool copy_string(uint16_t segment, uint16_t offset, char* to, size_t room) {
    for (size_t i = 0; i < room && offset + i < kEnvironmentLimit; ++i) {
        to[i] = byte_at(segment, static_cast<uint16_t>(offset + i));
        if (to[i] == '\0') return true;
    }
    return false;
}

// Whether the entry at `offset` is "name=..."; `value` gets the offset after '='.
bool names(uint16_t segment, uint16_t offset, const char* name, uint16_t& value) {
    size_t i = 0;
    for (; name[i] != '\0'; ++i)
        if (names::upper(byte_at(segment, static_cast<uint16_t>(offset + i))) !=
            names::upper(name[i]))
            return false;
    if (byte_at(segment, static_cast<uint16_t>(offset + i)) != '=') return false;
    value = static_cast<uint16_t>(offset + i + 1);
    return true;
}

uint16_t next_entry(uint16_t segment, uint16_t offset) {
    while (offset < kEnvironmentLimit && byte_at(segment, offset) != '\0') ++offset;
    return static_cast<uint16_t>(offset + 1);
}

}  // namespace

uint16_t environment_of(uint16_t psp) { return word_at(psp, 0x2C); }
uint16_t parent_of(uint16_t psp) { return word_at(psp, 0x16); }

bool variable(uint16_t environment, const char* name, char* value, size_t room) {
    if (environment == 0) return false;
    for (uint16_t at = 0; at < kEnvironmentLimit && byte_at(environment, at) != '\0';
         at = next_entry(environment, at)) {
        uint16_t value_at;
        if (names(environment, at, name, value_at))
            return copy_string(environment, value_at, value, room);
    }
    return false;
}

bool program_path(uint16_t environment, char* path, size_t room) {
    if (environment == 0) return false;
    uint16_t at = 0;
    while (at < kEnvironmentLimit && byte_at(environment, at) != '\0')
        at = next_entry(environment, at);
    // The empty string, then a count of strings that follow, then the path.
    at = static_cast<uint16_t>(at + 1);
    if (at + 2u >= kEnvironmentLimit || word_at(environment, at) == 0) return false;
    return copy_string(environment, static_cast<uint16_t>(at + 2), path, room);
}

}  // namespace dos
