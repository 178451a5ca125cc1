// The DOS start-up of LAUNCHA.EXE and LAUNCHB.EXE: binds the run-time and
// enters the launcher, or ends with the "not installed" line and status 4.

#include "launcher/launcher.h"
#include "platform/dos/dos.h"
#include "platform/dos/environment.h"
#include "platform/dos/launcher_services.h"
#include "platform/dos/service_call.h"
#include "platform/dos/search.h"
#include "platform/dos/trap.h"

namespace dos {
namespace {

constexpr uint8_t kNotInstalled = 4;
constexpr uint16_t kCommandTail = 0x80;

// "COBLIB.DLE", bit-inverted.
constexpr unsigned char kRuntimeFile[] = {0xBC, 0xB0, 0xBD, 0xB3, 0xB6, 0xBD,
                                          0xD1, 0xBB, 0xB3, 0xBA};

void runtime_file_name(char (&name)[sizeof kRuntimeFile + 1]) {
    for (size_t i = 0; i < sizeof kRuntimeFile; ++i) name[i] = static_cast<char>(~kRuntimeFile[i]);
    name[sizeof kRuntimeFile] = '\0';
}

uint16_t word_at(const unsigned char* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// Whether `path` holds a whole run-time: EXEC would run a cut or foreign
// image, and a cut one hangs. Its MZ header must give the file's own size
// and the size of the header the run-time is built with, and the image must
// open with the run-time's signature.
bool is_runtime_image(const char* path) {
    constexpr uint16_t kHeaderBytes = 0x20;
    unsigned char start[kHeaderBytes + sizeof kRuntimeImage];
    uint16_t handle;
    if (!is_regular_file(path) || !open_read(path, handle)) return false;
    uint16_t done = 0;
    uint32_t size = 0;
    const bool read_ok = read(handle, start, sizeof start, done) && size_of(handle, size);
    close(handle);
    if (!read_ok || done != sizeof start || start[0] != 'M' || start[1] != 'Z') return false;
    const uint16_t last_page = word_at(start + 2), pages = word_at(start + 4);
    const uint32_t header_size = 512u * pages - (last_page == 0 ? 0 : 512u - last_page);
    return last_page < 512 && header_size == size && word_at(start + 8) == kHeaderBytes / 16 &&
           __builtin_memcmp(start + kHeaderBytes, kRuntimeImage, sizeof kRuntimeImage) == 0;
}

// The run-time runs this program again under itself and ends with its status.
bool start_runtime(uint16_t& exit_code) {
    char name[sizeof kRuntimeFile + 1];
    runtime_file_name(name);
    char path[kPathRoom];
    const uint16_t psp = current_psp();
    if (!find_in_path(environment_of(psp), name, path) || !is_runtime_image(path)) return false;
    return exec(path, FarPtr{kCommandTail, psp}, exit_code);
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
    uint16_t exit_code = 0;
    const bool started = dos::start_runtime(exit_code);
    dos::remove_trap();
    if (started) return exit_code;
    static const char message[] = "Cobol run time library not installed\r\n";
    dos::write(dos::kStderr, message, sizeof message - 1);
    return dos::kNotInstalled;
}
