#include "runtime/dos/temporary_file.h"

#include "platform/dos/dos.h"
#include "platform/dos/environment.h"

namespace dos {
namespace {

constexpr uint16_t kFileExists = 0x50;
constexpr int kTries = 64;

uint32_t ticks() {
    uint32_t count;
    copy_from(&count, FarPtr{0x6C, 0x40}, sizeof count);
    return count;
}

// "CLxxxxxx.TMP", the x's the hexadecimal digits of `value`.
void make_name(uint32_t value, char (&name)[13]) {
    static const char hex[] = "0123456789ABCDEF";
    name[0] = 'C';
    name[1] = 'L';
    for (int i = 7; i >= 2; --i, value >>= 4) name[i] = hex[value & 15];
    const char extension[] = ".TMP";
    for (size_t i = 0; i < sizeof extension; ++i) name[8 + i] = extension[i];
}

// Creates a new file in `dir`; on a clash with a file there, another name.
bool create_in(const char* dir, size_t dir_size, char (&path)[kPathRoom], uint16_t& handle) {
    uint32_t value = ticks() ^ static_cast<uint32_t>(current_psp()) << 8;
    for (int i = 0; i < kTries; ++i, value += 0x9E37) {
        char name[13];
        make_name(value, name);
        if (!join_path(dir, dir_size, name, path)) return false;
        uint16_t error = 0;
        if (create_new(path, handle, error)) return true;
        if (error != kFileExists) return false;
    }
    return false;
}

}  // namespace

bool create_temporary(char (&path)[kPathRoom], uint16_t& handle) {
    const uint16_t environment = environment_of(current_psp());
    static const char* const variables[] = {"TEMP", "TMP"};
    for (const char* variable_name : variables) {
        char dir[kPathRoom];
        if (!variable(environment, variable_name, dir, sizeof dir) || dir[0] == '\0') continue;
        size_t size = 0;
        while (dir[size] != '\0') ++size;
        // The first one set decides, as other DOS programs take it.
        return create_in(dir, size, path, handle);
    }
    return create_in("", 0, path, handle);
}

}  // namespace dos
