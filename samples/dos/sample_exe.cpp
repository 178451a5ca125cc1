// A sample program as a DOS executable, started with EXEC: its command line
// is its command tail.

#include "platform/dos/dos.h"
#include "platform/dos/trap.h"
#include "samples/dos/sample_text.h"

void dos::undo_before_trap_exit() { remove_trap(); }

extern "C" int dos_main() {
    dos::install_trap();
    char tail[dos::kTailRoom];
    size_t size = dos::command_tail(dos::current_psp(), tail);
    const char* text = tail;
    if (size > 0 && text[0] == ' ') {
        ++text;
        --size;
    }
    sample::Lines lines;
    sample::make_lines(text, size, lines);
    dos::write(dos::kStdout, lines.intro, lines.intro_size);
    dos::write(dos::kStdout, "\r\n", 2);
    dos::write(dos::kStdout, lines.command, lines.command_size);
    dos::write(dos::kStdout, "\r\n", 2);
    dos::remove_trap();
    return 0;
}
