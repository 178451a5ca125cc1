#pragma once
// runtime::Services over the resident run-time's far entry: each operation
// becomes one request naming the caller's fields in place.

#include "platform/dos/service_call.h"
#include "runtime/services.h"

namespace dos {

class ResidentServices final : public runtime::Services {
public:
    explicit ResidentServices(FarPtr entry) : entry_(entry) {}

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

    // Tells the run-time that a launcher run begins in the current program.
    void begin_run();

private:
    ResidentServices& begin(Operation operation);
    ResidentServices& add(runtime::Text text);
    void send();

    FarPtr entry_;
    Request request_{};
};

// Asks INT 2Fh for a resident run-time.
bool find_resident(FarPtr& entry);

}  // namespace dos
