// CHAIN.GNT, a test module installed as CH1.GNT, CH2.GNT, ...: CHn shows
// "in 00n" and, while n is below the depth on the command line, CALLs
// CH(n+1), handing it n. It gives back what the call gave, or the failed-call
// value when the call found nothing. A "q" after the depth: nothing shown.

#include "platform/dos/module.h"
#include "runtime/protocol.h"

uint16_t program_main() {
    // The caller's depth, when a CHn called this one.
    char depth = 0;
    dos::module::read_item(0, &depth, 1);
    ++depth;
    char command[protocol::text_width];
    dos::module::accept_command_line(command, sizeof command);
    int wanted = 0;
    size_t at = 0;
    for (; at < sizeof command && command[at] >= '0' && command[at] <= '9'; ++at)
        wanted = wanted * 10 + (command[at] - '0');
    if (at == sizeof command || command[at] != 'q') {
        char line[] = {'i', 'n', ' ', '0', '0', static_cast<char>('0' + depth)};
        dos::module::display_line(line, sizeof line);
    }
    if (depth >= wanted) return 0;
    const char next[] = {'C', 'H', static_cast<char>('0' + depth + 1), '\0'};
    void* items[] = {&depth};
    int result = 0;
    if (!coblib_call(next, items, 1, &result)) return protocol::failed_call_value;
    return static_cast<uint16_t>(result);
}
