#include "runtime/dos/reasons.h"

#include "platform/dos/dos.h"

namespace dos {
namespace {

// A few lines: more go out at once.
char kept[384];
size_t kept_size = 0;

// INT 21h AX=4400h: bit 7 of DX marks a device, bit 1 the console's output.
uint16_t device_information(uint16_t handle) {
    const uint16_t ds = data_segment();
    Registers r{0x4400, handle, 0, 0, 0, 0, ds, ds, 0};
    dos_int21(&r);
    return r.carry ? 0 : r.dx;
}

bool only_the_screen_would_show_it() {
    constexpr uint16_t kDevice = 0x80, kConsoleOutput = 0x02;
    return (device_information(kStdout) & kDevice) == 0 &&
           (device_information(kStderr) & (kDevice | kConsoleOutput)) == (kDevice | kConsoleOutput);
}

}  // namespace

void tell_reason(const char* text, size_t size) {
    write(kStderr, text, size);
    if (!only_the_screen_would_show_it()) return;
    // What does not fit waits for nothing: it goes out at once.
    if (kept_size + size > sizeof kept) write_kept_reasons();
    if (size > sizeof kept) {
        write(kStdout, text, size);
        return;
    }
    __builtin_memcpy(kept + kept_size, text, size);
    kept_size += size;
}

void tell_reason(const char* text) {
    size_t size = 0;
    while (text[size] != '\0') ++size;
    tell_reason(text, size);
}

void write_kept_reasons() {
    if (kept_size > 0) write(kStdout, kept, kept_size);
    kept_size = 0;
}

}  // namespace dos
