// The DOS start-up of LAUNCHA.EXE and LAUNCHB.EXE: binds the run-time and
// enters the launcher, or ends with the "not installed" line and status 4.

#include "launcher/dos/services.h"
#include "launcher/launcher.h"
#include "platform/dos/dos.h"
#include "platform/dos/environment.h"
#include "platform/dos/search.h"
#include "platform/dos/service_call.h"
#include "platform/dos/trap.h"

// The launcher's last step, in runtime_start.S.
extern "C" char runtime_path[];
extern "C" char resident_end[];
extern "C" [[noreturn]] void start_runtime_and_end(uint32_t paragraphs);

namespace dos {
namespace {

// "COBLIB.DLE", bit-inverted.
constexpr unsigned char kRuntimeFile[] = {0xBC, 0xB0, 0xBD, 0xB3, 0xB6,
                                          0xBD, 0xD1, 0xBB, 0xB3, 0xBA};

void runtime_file_name(char (&name)[sizeof kRuntimeFile + 1]) {
    for (size_t i = 0; i < sizeof kRuntimeFile; ++i) name[i] = static_cast<char>(~kRuntimeFile[i]);
    name[sizeof kRuntimeFile] = '\0';
}

uint16_t word_at(const unsigned char* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

void tell(const char* text) {
    size_t size = 0;
    while (text[size] != '\0') ++size;
    write(kStderr, text, size);
}

void tell_number(uint32_t value) {
    char digits[10];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) write(kStderr, &digits[--count], 1);
}

// Why `path` holds no whole run-time, or null when it does: EXEC would run a
// cut or foreign image, and a cut one hangs. Its MZ header must give the
// file's own size and the size of the header the run-time is built with,
// and the image must open with the run-time's signature. `sizes`: the size
// the header gives and the file's, when they differ.
const char* runtime_image_fault(const char* path, uint32_t (&sizes)[2]) {
    constexpr uint16_t kHeaderBytes = 0x20;
    unsigned char start[kHeaderBytes + sizeof kRuntimeImage];
    uint16_t handle;
    if (!open_read(path, handle)) return "cannot be opened";
    uint16_t done = 0;
    uint32_t size = 0;
    const bool read_ok = read(handle, start, sizeof start, done) && size_of(handle, size);
    close(handle);
    if (!read_ok) return "cannot be read";
    if (done < 2 || start[0] != 'M' || start[1] != 'Z') return "not a DOS executable";
    if (done != sizeof start) return "too short for a run-time";
    const uint16_t last_page = word_at(start + 2), pages = word_at(start + 4);
    if (last_page >= 512 || word_at(start + 8) != kHeaderBytes / 16 ||
        __builtin_memcmp(start + kHeaderBytes, kRuntimeImage, sizeof kRuntimeImage) != 0)
        return "not a run-time";
    sizes[0] = 512u * pages - (last_page == 0 ? 0 : 512u - last_page);
    sizes[1] = size;
    return sizes[0] == size ? nullptr : "cut short or padded";
}

// The line DOS programs know, then what was wrong with the file found.
[[noreturn, gnu::noinline]] void refuse(const char* path, const char* fault,
                                        const uint32_t (&sizes)[2]) {
    tell("Cobol run time library not installed\r\ncoblib: cannot load ");
    tell(path);
    tell(": ");
    tell(fault);
    if (sizes[0] != sizes[1]) {
        tell(": its header gives ");
        tell_number(sizes[0]);
        tell(" bytes, the file holds ");
        tell_number(sizes[1]);
    }
    tell("\r\n");
    remove_trap();
    terminate(4);
}

// The run-time runs this program again under itself; this copy then ends
// with its status.
[[noreturn]] void start_runtime() {
    char name[sizeof kRuntimeFile + 1];
    runtime_file_name(name);
    char path[kPathRoom];
    const bool found = find_in_path(environment_of(current_psp()), name, path);
    uint32_t sizes[2] = {0, 0};
    if (found)
        if (const char* fault = runtime_image_fault(path, sizes)) refuse(path, fault, sizes);
    runtime_path[0] = '\0';
    if (found) __builtin_memcpy(runtime_path, path, sizeof path);
    remove_trap();
    start_runtime_and_end((reinterpret_cast<uintptr_t>(resident_end) + 15) / 16);
}

[[gnu::section(".signature"), gnu::used]] const char image_signature[4] = {
    kLauncherImage[0], kLauncherImage[1], kLauncherImage[2], kLauncherImage[3]};

}  // namespace

void undo_before_trap_exit() { remove_trap(); }

}  // namespace dos

extern "C" int dos_main() {
    dos::install_trap();
    dos::FarPtr entry;
    if (dos::find_resident(entry)) {
        // From here on the run-time's own trap covers the run.
        dos::remove_trap();
        dos::ResidentServices services(entry);
        services.begin_run();
        launcher::trigger(services);
    }
    dos::start_runtime();
}
