#pragma once
// The launcher's side of the C boundary: runtime::Services over the table
// the run-time hands to TRIGGER.

#include "runtime/posix/coblib_api.h"
#include "runtime/services.h"

namespace coblib {

class CoblibServices final : public runtime::Services {
public:
    explicit CoblibServices(const coblib_services& table) : table_(table) {}

    void accept_command_line(runtime::Field text) override;
    void set_command_line(runtime::Text text) override;
    void display_part(runtime::Text text) override;
    void display_line(runtime::Text text) override;
    runtime::CallResult call_program(runtime::Text name, const runtime::Field* items,
                                     size_t count) override;
    void cancel_program(runtime::Text name) override;
    void split_file_name(runtime::Text name, runtime::Field dir, runtime::Field file,
                         runtime::Field spare) override;
    void join_file_name(runtime::Field result, runtime::Text dir, runtime::Text file,
                        runtime::Text ext) override;
    void query_library(runtime::Field answer, runtime::Text function,
                       runtime::Text library) override;
    void start_program(runtime::Field status, runtime::Text function,
                       runtime::Text program) override;
    [[noreturn]] void stop_run(uint16_t code) override;

private:
    const coblib_services& table_;
};

}  // namespace coblib
