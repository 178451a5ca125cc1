// A sample program as a DOS module: says who it is and shows the command
// line the launcher handed on to it, as the Linux samples do.

#include "platform/dos/module.h"
#include "runtime/protocol.h"
#include "samples/dos/sample_text.h"

uint16_t program_main() {
    char command[protocol::text_width];
    dos::module::accept_command_line(command, sizeof command);
    sample::Lines lines;
    sample::make_lines(command, sizeof command, lines);
    dos::module::display_line(lines.intro, lines.intro_size);
    dos::module::display_line(lines.command, lines.command_size);
    return 0;
}
