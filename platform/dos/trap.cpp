/*
 * Hooks interrupt 6, the processor's invalid-opcode exception, and ends the current process with
 * code 255 after a message on stderr. install_trap must run once before remove_trap, because a
 * second call would save the handler as the old vector.
 */
#include "platform/dos/trap.h"

#include "platform/dos/dos.h"

extern "C" void invalid_opcode_handler();

namespace dos {
namespace {

constexpr uint8_t kInvalidOpcode = 6;
FarPtr saved_vector;

}  // namespace

void install_trap() {
    saved_vector = vector(kInvalidOpcode);
    set_vector(kInvalidOpcode, far(reinterpret_cast<const void*>(&invalid_opcode_handler)));
}

void remove_trap() { set_vector(kInvalidOpcode, saved_vector); }

}  // namespace dos

extern "C" [[noreturn]] void on_invalid_opcode() {
    static const char message[] = "Invalid opcode: program ended\r\n";
    dos::write(dos::kStderr, message, sizeof message - 1);
    dos::undo_before_trap_exit();
    dos::terminate(255);
}
