// INITAPP as a DOS module: the items are copied from the caller's segment,
// handed to the same INITAPP as on Linux, and written back.

#include "platform/dos/module.h"
#include "tools/items.h"

extern "C" int INITAPP(uint8_t* status, char* program, const char* tag, const char* tools_file,
                       const char* config_name);

// Never needed: the items are always read as five.
void tools::tell_too_few_items(const char*, size_t, size_t) {}

uint16_t program_main() {
    char status;
    char program[tools::program_width];
    char tag[tools::tag_width];
    char tools_file[tools::tools_file_width];
    char config_name[tools::config_name_width];
    using dos::module::read_item;
    if (!read_item(0, &status, 1) || !read_item(1, program, sizeof program) ||
        !read_item(2, tag, sizeof tag) || !read_item(3, tools_file, sizeof tools_file) ||
        !read_item(4, config_name, sizeof config_name))
        return 1;
    const int result =
        INITAPP(reinterpret_cast<uint8_t*>(&status), program, tag, tools_file, config_name);
    dos::module::write_item(0, &status, 1);
    dos::module::write_item(1, program, sizeof program);
    return static_cast<uint16_t>(result);
}
