#pragma once
// The request a program hands the resident run-time: every field it names is
// a far pointer and a width into the caller's own segment. The run-time copies
// the fields it reads, writes back the fields it fills, and hands a program's
// items on as they are, so a called module works on the caller's storage.

#include "platform/dos/dos.h"
#include "runtime/protocol.h"

namespace dos {

// The run-time answers AX = kMultiplexId << 8 on INT 2Fh with AL = FFh,
// CX = kSignature and its far entry in ES:BX.
inline constexpr uint8_t kMultiplexId = 0xD7;
inline constexpr uint16_t kSignature = 0x434C;

// The first bytes of the run-time's image and of a launcher's (exe.ld): the
// launcher checks the run-time file it found, and the run-time its parent.
inline constexpr char kRuntimeImage[4] = {'C', 'L', 'R', 'T'};
inline constexpr char kLauncherImage[4] = {'C', 'L', 'L', 'N'};
inline constexpr uint16_t kImageSignatureAt = 0x100;

enum class Operation : uint16_t {
    accept_command_line,
    set_command_line,
    display_part,
    display_line,
    call_program,
    cancel_program,
    split_file_name,
    join_file_name,
    query_library,
    start_program,
    stop_run,
    library_has,
    // A launcher's first request: the run-time then serves its program afresh.
    begin_run,
    // A module's reason for standard error, which the run-time also keeps
    // for standard output as it keeps its own (runtime/dos/reasons.h).
    tell_reason,
};

struct FarField {
    FarPtr at;
    uint16_t width;
};

// A call's request names the program, then its items.
inline constexpr size_t kMaxFields = protocol::item_max + 1;

struct Request {
    Operation operation;
    uint16_t count;
    FarField fields[kMaxFields];
    uint16_t found;
    uint16_t value;
};

// What a module's entry receives: its items and the run-time's entry.
struct ModuleCall {
    uint16_t count;
    FarField items[protocol::item_max];
    FarPtr service;
};

// The first bytes of a module file.
struct ModuleHeader {
    char magic[4];
    uint16_t entry;
    uint16_t image_bytes;
    uint16_t paragraphs;
};

inline constexpr char kModuleMagic[4] = {'D', 'M', 'O', 'D'};

}  // namespace dos
