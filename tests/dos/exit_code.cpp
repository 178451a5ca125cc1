// EXITCODE.GNT, a test module: ends the run with the number on its command line.

#include "platform/dos/module.h"
#include "runtime/protocol.h"

uint16_t program_main() {
    char command[protocol::text_width];
    dos::module::accept_command_line(command, sizeof command);
    uint16_t code = 0;
    for (size_t i = 0; i < sizeof command && command[i] >= '0' && command[i] <= '9'; ++i)
        code = static_cast<uint16_t>(code * 10 + (command[i] - '0'));
    return code;
}
