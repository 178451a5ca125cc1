#include "launcher/dos/services.h"

namespace dos {

bool find_resident(FarPtr& entry) {
    const uint16_t ds = data_segment();
    Registers r{static_cast<uint16_t>(kMultiplexId << 8), 0, 0, 0, 0, 0, ds, ds, 0};
    dos_int2f(&r);
    if ((r.ax & 0xFF) != 0xFF || r.cx != kSignature) return false;
    entry = FarPtr{r.bx, r.es};
    return true;
}

ResidentServices& ResidentServices::begin(Operation operation) {
    request_ = Request{};
    request_.operation = operation;
    return *this;
}

ResidentServices& ResidentServices::add(runtime::Text text) {
    // More fields than a request holds would be a launcher defect, not input.
    if (request_.count == kMaxFields) __builtin_trap();
    request_.fields[request_.count++] = FarField{far(text.data), static_cast<uint16_t>(text.width)};
    return *this;
}

void ResidentServices::send() { call_far(entry_, far(&request_)); }

void ResidentServices::accept_command_line(runtime::Field text) {
    begin(Operation::accept_command_line).add(text).send();
}

void ResidentServices::set_command_line(runtime::Text text) {
    begin(Operation::set_command_line).add(text).send();
}

void ResidentServices::display_part(runtime::Text text) {
    begin(Operation::display_part).add(text).send();
}

void ResidentServices::display_line(runtime::Text text) {
    begin(Operation::display_line).add(text).send();
}

runtime::CallResult ResidentServices::call_program(runtime::Text name, const runtime::Field* items,
                                                   size_t count) {
    begin(Operation::call_program).add(name);
    for (size_t i = 0; i < count; ++i) add(items[i]);
    send();
    return runtime::CallResult{request_.found != 0, request_.value};
}

void ResidentServices::cancel_program(runtime::Text name) {
    begin(Operation::cancel_program).add(name).send();
}

void ResidentServices::split_file_name(runtime::Text name, runtime::Field dir, runtime::Field file,
                                       runtime::Field spare) {
    begin(Operation::split_file_name).add(name).add(dir).add(file).add(spare).send();
}

void ResidentServices::join_file_name(runtime::Field result, runtime::Text dir, runtime::Text file,
                                      runtime::Text ext) {
    begin(Operation::join_file_name).add(result).add(dir).add(file).add(ext).send();
}

void ResidentServices::query_library(runtime::Field answer, runtime::Text function,
                                     runtime::Text library) {
    begin(Operation::query_library).add(answer).add(function).add(library).send();
}

void ResidentServices::start_program(runtime::Field status, runtime::Text function,
                                     runtime::Text program) {
    begin(Operation::start_program).add(status).add(function).add(program).send();
}

void ResidentServices::begin_run() { begin(Operation::begin_run).send(); }

void ResidentServices::stop_run(uint16_t code) {
    begin(Operation::stop_run);
    request_.value = code;
    send();
    // The run-time ends the process; should it come back, end it here.
    end_process(code);
}

}  // namespace dos
