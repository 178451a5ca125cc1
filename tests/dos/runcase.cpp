// RUNCASE PROGRAM [ARGUMENTS]: runs PROGRAM with standard output in OUT.TXT,
// standard error in ERR.TXT, and writes its exit code to RC.TXT, all on C:. DOSBox's
// shell redirects neither standard error nor exit codes to files. VEC.TXT
// lists the interrupt vectors the run left changed.

#include "platform/dos/dos.h"
#include "platform/dos/trap.h"

namespace dos {

void undo_before_trap_exit() { remove_trap(); }

namespace {

bool create(const char* path, uint16_t& handle) {
    Registers r{0x3C00,
                0,
                0,
                static_cast<uint16_t>(reinterpret_cast<uintptr_t>(path)),
                0,
                0,
                data_segment(),
                data_segment(),
                0};
    dos_int21(&r);
    handle = r.ax;
    return !r.carry;
}

bool redirect(const char* path, uint16_t onto, uint16_t& saved) {
    uint16_t file;
    if (!create(path, file) || !duplicate(onto, saved) || !duplicate_onto(file, onto)) return false;
    close(file);
    return true;
}

// The vectors the run-time hooks while it runs.
constexpr uint8_t kWatched[] = {0x06, 0x23, 0x24, 0x2F};

void save_vectors(FarPtr (&saved)[sizeof kWatched]) {
    for (size_t i = 0; i < sizeof kWatched; ++i) saved[i] = vector(kWatched[i]);
}

void write_changed_vectors(const FarPtr (&saved)[sizeof kWatched]) {
    uint16_t file;
    if (!create("C:\\VEC.TXT", file)) return;
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < sizeof kWatched; ++i) {
        const FarPtr now = vector(kWatched[i]);
        if (now.offset == saved[i].offset && now.segment == saved[i].segment) continue;
        const char line[] = {'I',  'N', 'T', ' ', hex[kWatched[i] >> 4], hex[kWatched[i] & 15],
                             '\r', '\n'};
        write(file, line, sizeof line);
    }
    close(file);
}

void write_code(uint16_t code) {
    char text[5];
    size_t size = 0;
    char digits[3];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + code % 10);
        code = static_cast<uint16_t>(code / 10);
    } while (code != 0);
    while (count > 0) text[size++] = digits[--count];
    text[size++] = '\r';
    text[size++] = '\n';
    uint16_t file;
    if (!create("C:\\RC.TXT", file)) return;
    write(file, text, size);
    close(file);
}

}  // namespace
}  // namespace dos

extern "C" int dos_main() {
    dos::install_trap();
    char tail[dos::kTailRoom];
    const size_t length = dos::command_tail(dos::current_psp(), tail);
    size_t at = 0;
    while (at < length && tail[at] == ' ') ++at;
    char program[128];
    size_t size = 0;
    while (at < length && tail[at] != ' ' && size + 1 < sizeof program)
        program[size++] = tail[at++];
    program[size] = '\0';
    // The program's tail keeps its leading blank, as the shell's would.
    char child_tail[128];
    size_t child_size = 0;
    while (at < length && child_size < 126) child_tail[1 + child_size++] = tail[at++];
    child_tail[0] = static_cast<char>(child_size);
    child_tail[1 + child_size] = '\r';

    uint16_t saved_out, saved_err;
    if (!dos::redirect("C:\\OUT.TXT", dos::kStdout, saved_out) ||
        !dos::redirect("C:\\ERR.TXT", dos::kStderr, saved_err))
        return 250;
    dos::FarPtr vectors[sizeof dos::kWatched];
    dos::save_vectors(vectors);
    uint16_t code = 0;
    const bool ran = dos::exec(program, dos::far(child_tail), code);
    dos::duplicate_onto(saved_out, dos::kStdout);
    dos::duplicate_onto(saved_err, dos::kStderr);
    dos::write_changed_vectors(vectors);
    dos::remove_trap();
    if (!ran) return 251;
    dos::write_code(code);
    return 0;
}
