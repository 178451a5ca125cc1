// COBLIB.DLE, the DOS run-time: started by a launcher that found no resident
// run-time, it makes itself resident on INT 2Fh, runs that launcher again
// under itself, and ends with the launcher's exit code. Every exit path
// puts the vectors back, INT 2Fh only while the run-time's handler is still
// the one installed. Started by any other program, or under a resident
// run-time, it says so and ends: it would run its parent again.

#include "platform/dos/dos.h"
#include "platform/dos/environment.h"
#include "platform/dos/service_call.h"
#include "platform/dos/trap.h"
#include "runtime/dos/coblib.h"
#include "runtime/dos/reasons.h"

extern "C" void multiplex_handler();
extern "C" void break_handler();
extern "C" void critical_error_handler();
extern "C" void service_entry();

// Shared with the handlers in resident_entry.S.
extern "C" {
extern dos::FarPtr previous_multiplex;
extern uint8_t serving;
extern char resident_end[];
// The stack's lowest byte: it lies above the uninitialised data (exe.ld).
extern char bss_end[];
dos::FarPtr previous_break;
dos::FarPtr previous_critical_error;
uint16_t own_psp;
uint32_t service_top;
uint32_t service_floor;
}

namespace dos {
namespace {

constexpr uint8_t kMultiplex = 0x2F;
constexpr uint8_t kBreak = 0x23;
constexpr uint8_t kCriticalError = 0x24;
constexpr uint8_t kCannotRunLauncher = 4;

[[gnu::section(".signature"), gnu::used]] const char image_signature[4] = {
    kRuntimeImage[0], kRuntimeImage[1], kRuntimeImage[2], kRuntimeImage[3]};

void say(const char* message, size_t size) { tell_reason(message, size); }

bool resident_runtime() {
    const uint16_t ds = data_segment();
    Registers r{static_cast<uint16_t>(kMultiplexId << 8), 0, 0, 0, 0, 0, ds, ds, 0};
    dos_int2f(&r);
    return (r.ax & 0xFF) == 0xFF && r.cx == kSignature;
}

bool started_by_launcher() {
    char signature[sizeof kLauncherImage];
    copy_from(signature, FarPtr{kImageSignatureAt, parent_of(current_psp())}, sizeof signature);
    return __builtin_memcmp(signature, kLauncherImage, sizeof signature) == 0;
}

// Requests are served on the run-time's own stack (its size: CMakeLists.txt),
// below the frames of the start-up that waits for the launcher, and every
// nested call (a module CALLing another, a program started by a program the
// run-time started) takes its frames from it too: its size bounds the
// nesting, and is taken from every started program's memory. A request
// starts only with this much left: the most one takes before it nests
// (about 2.3 KB, on its deepest path: whether a loaded library holds a
// program), with room to spare; dos_request_stack checks it.
constexpr size_t kRequestRoom = 2560;
Runs the_runs;
Programs* the_programs;

FarPtr code_address(void (*function)()) { return far(reinterpret_cast<const void*>(function)); }

void install() {
    own_psp = current_psp();
    install_trap();
    service_floor = reinterpret_cast<uintptr_t>(bss_end + kRequestRoom);
    previous_multiplex = vector(kMultiplex);
    previous_break = vector(kBreak);
    previous_critical_error = vector(kCriticalError);
    set_vector(kBreak, code_address(&break_handler));
    set_vector(kCriticalError, code_address(&critical_error_handler));
    set_vector(kMultiplex, code_address(&multiplex_handler));
    serving = 1;
}

bool same(FarPtr a, FarPtr b) { return a.offset == b.offset && a.segment == b.segment; }

// False when a program hooked INT 2Fh after the run-time and holds the
// run-time's handler as its next one: that handler must then stay.
bool uninstall() {
    serving = 0;
    const bool ours = same(vector(kMultiplex), code_address(&multiplex_handler));
    if (ours) set_vector(kMultiplex, previous_multiplex);
    set_vector(kCriticalError, previous_critical_error);
    set_vector(kBreak, previous_break);
    remove_trap();
    return ours;
}

// Ends the run-time, keeping only its PSP and its handler's part when that must stay.
[[noreturn]] void end(bool unhooked, uint8_t code) {
    if (unhooked) terminate(code);
    release(environment_of(own_psp));
    const uint16_t paragraphs =
        static_cast<uint16_t>((reinterpret_cast<uintptr_t>(resident_end) + 15) / 16);
    Registers r{static_cast<uint16_t>(0x3100 | code),
                0,
                0,
                paragraphs,
                0,
                0,
                data_segment(),
                data_segment(),
                0};
    dos_int21(&r);
    __builtin_unreachable();
}

// The run-time's own file by its full name, whatever folder is current later.
bool own_full_path(char (&path)[kPathRoom]) {
    char stored[kPathRoom];
    return program_path(environment_of(current_psp()), stored, sizeof stored) &&
           full_path(stored, path);
}

bool run_launcher(uint16_t& exit_code) {
    char path[kPathRoom];
    if (!program_path(environment_of(parent_of(own_psp)), path, sizeof path)) return false;
    // Below this frame and those of EXEC.
    service_top = stack_pointer() - kBelowExec;
    return exec(path, FarPtr{0x80, own_psp}, exit_code);
}

}  // namespace

Runs& runs() { return the_runs; }

Programs& programs() { return *the_programs; }

// A request refused at the service entry (resident_entry.S), on a stack of
// its own: its caller ends, as a fault would end it.
extern "C" [[noreturn]] void service_overflow() {
    static const char message[] =
        "coblib: calls nested too deep for the run-time's stack: the program ends\r\n";
    say(message, sizeof message - 1);
    terminate(255);
}

void undo_before_trap_exit() {
    // A fault in the launcher or a module ends that program; the run-time goes on.
    if (current_psp() == own_psp) end(uninstall(), 255);
}

}  // namespace dos

extern "C" int dos_main() {
    if (dos::resident_runtime()) {
        static const char message[] = "coblib: a run-time is already resident\r\n";
        dos::say(message, sizeof message - 1);
        dos::write_kept_reasons();
        return dos::kCannotRunLauncher;
    }
    if (!dos::started_by_launcher()) {
        static const char message[] = "coblib: not started by a launcher\r\n";
        dos::say(message, sizeof message - 1);
        dos::write_kept_reasons();
        return dos::kCannotRunLauncher;
    }
    char own_path[dos::kPathRoom];
    static dos::Programs programs(dos::code_address(&service_entry),
                                  dos::own_full_path(own_path) ? own_path : nullptr);
    dos::the_programs = &programs;
    dos::install();
    uint16_t exit_code = 0;
    const bool ran = dos::run_launcher(exit_code);
    const bool unhooked = dos::uninstall();
    if (!ran) {
        static const char message[] = "coblib: cannot run the launcher again\r\n";
        dos::say(message, sizeof message - 1);
        exit_code = dos::kCannotRunLauncher;
    }
    dos::write_kept_reasons();
    dos::end(unhooked, static_cast<uint8_t>(exit_code));
}
