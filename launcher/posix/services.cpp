#include "launcher/posix/services.h"

#include <stdlib.h>

namespace coblib {

namespace {

coblib_field to_c(runtime::Field field) { return coblib_field{field.data, field.width}; }

}  // namespace

void CoblibServices::accept_command_line(runtime::Field text) {
    table_.accept_command_line(text.data, text.width);
}

void CoblibServices::set_command_line(runtime::Text text) {
    table_.set_command_line(text.data, text.width);
}

void CoblibServices::display_part(runtime::Text text) {
    table_.display_part(text.data, text.width);
}

void CoblibServices::display_line(runtime::Text text) {
    table_.display_line(text.data, text.width);
}

runtime::CallResult CoblibServices::call_program(runtime::Text name, const runtime::Field* items,
                                                 size_t count) {
    coblib_field fields[COBLIB_ITEM_MAX];
    if (count > COBLIB_ITEM_MAX) return runtime::CallResult{false, COBLIB_FAILED_CALL};
    for (size_t i = 0; i < count; ++i) fields[i] = to_c(items[i]);
    uint16_t value = 0;
    const bool found = table_.call_program(name.data, name.width, fields, count, &value) != 0;
    return runtime::CallResult{found, value};
}

void CoblibServices::cancel_program(runtime::Text name) {
    table_.cancel_program(name.data, name.width);
}

void CoblibServices::split_file_name(runtime::Text name, runtime::Field dir, runtime::Field file,
                                     runtime::Field spare) {
    table_.split_file_name(name.data, name.width, to_c(dir), to_c(file), to_c(spare));
}

void CoblibServices::join_file_name(runtime::Field result, runtime::Text dir, runtime::Text file,
                                    runtime::Text ext) {
    table_.join_file_name(to_c(result), dir.data, dir.width, file.data, file.width, ext.data,
                          ext.width);
}

void CoblibServices::query_library(runtime::Field answer, runtime::Text function,
                                   runtime::Text library) {
    table_.query_library(to_c(answer), function.data, function.width, library.data, library.width);
}

void CoblibServices::start_program(runtime::Field status, runtime::Text function,
                                   runtime::Text program) {
    table_.start_program(to_c(status), function.data, function.width, program.data, program.width);
}

void CoblibServices::stop_run(uint16_t code) {
    table_.stop_run(code);
    // The table's stop_run does not come back; should one, the run still ends.
    exit(code > 255 ? 255 : code);
}

}  // namespace coblib
