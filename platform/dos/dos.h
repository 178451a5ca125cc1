#pragma once
// The DOS calls the run-time and the launcher's start-up make, and copies
// between this program's data and other segments. Compiled code keeps
// CS = DS = ES = SS; only the assembly in dos_calls.S touches segment registers.

#include <stddef.h>
#include <stdint.h>

namespace dos {

struct Registers {
    uint16_t ax, bx, cx, dx, si, di, ds, es;
    uint8_t carry;
};

struct FarPtr {
    uint16_t offset;
    uint16_t segment;
};

inline constexpr uint16_t kStdout = 1;
inline constexpr uint16_t kStderr = 2;

uint16_t data_segment();
FarPtr far(const void* near_data);

void copy_from(void* to, FarPtr from, size_t count);
void copy_to(FarPtr to, const void* from, size_t count);

// The command tail of the program whose PSP is `psp`, without its length
// byte and CR; DOS keeps at most 127 bytes of it.
inline constexpr size_t kTailRoom = 127;
size_t command_tail(uint16_t psp, char (&text)[kTailRoom]);

bool write(uint16_t handle, const char* bytes, size_t count);
// Opens for reading; false when there is no such file.
bool open_read(const char* path, uint16_t& handle);
// Reads into another segment; `count` bytes read come back.
bool read_far(uint16_t handle, FarPtr to, uint16_t count, uint16_t& done);
bool read(uint16_t handle, void* to, uint16_t count, uint16_t& done);
bool seek(uint16_t handle, uint32_t offset);
// The size of the open file; leaves its position at the end.
bool size_of(uint16_t handle, uint32_t& size);
void close(uint16_t handle);
bool is_regular_file(const char* path);
bool is_directory(const char* path);
// Whether anything (a file or a directory) has that name.
bool exists(const char* path);
// Creates a file that must not exist yet; `error` gets DOS's error code.
bool create_new(const char* path, uint16_t& handle, uint16_t& error);
void remove(const char* path);
// The fully qualified name of `path` (drive, folders from the root), as DOS
// resolves it against the current drive and folder; the file need not exist.
bool full_path(const char* path, char (&full)[128]);
bool duplicate_onto(uint16_t handle, uint16_t onto);
bool duplicate(uint16_t handle, uint16_t& copy);

bool allocate(uint16_t paragraphs, uint16_t& segment);
void release(uint16_t segment);

uint16_t current_psp();
FarPtr vector(uint8_t number);
void set_vector(uint8_t number, FarPtr handler);

// EXEC with a command tail (length byte, text, CR) and the current environment.
// `result` gets the program's exit code, or when false DOS's error code.
bool exec(const char* path, FarPtr tail, uint16_t& result);
[[noreturn]] void terminate(uint8_t code);
// A status above 255 is held at 255, so that it never comes out as 0.
[[noreturn]] void end_process(uint16_t status);

// A far call to `entry` with DX:AX = `argument`; AX comes back.
uint16_t call_far(FarPtr entry, FarPtr argument);

uint32_t stack_pointer();

}  // namespace dos

extern "C" void dos_int21(dos::Registers* registers);
extern "C" void dos_int2f(dos::Registers* registers);
extern "C" uint16_t dos_call_far(uint16_t entry_offset, uint16_t entry_segment,
                                 uint16_t argument_offset, uint16_t argument_segment);
