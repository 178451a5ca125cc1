// PROBE.EXE, a test program started by the launcher. Its command tail says
// what it does:
//   run PROGRAM ARGS[;PROGRAM ARGS]...  runs each program in turn, as a menu would
//   memory KB       says whether it could use at least KB kilobytes
//   nest N PROGRAM  runs PROGRAM with "nest N-1 PROGRAM" while N > 0, silently,
//                   and ends with its exit code; at 0 it says "nested"
//   hold KB PROGRAM ARGS  holds KB kilobytes while it runs the program
//   scribble        fills the free memory with invalid opcodes
//   where           shows the folder it was started from
//   chdir [X:]DIR   makes drive X and folder DIR current, and leaves them so
//   hook            hooks INT 2Fh (multiplex id D8h) and stays resident
//   hooks           says which of the ids D7h (the run-time) and D8h answer
//   anything else   shows its command tail as it came: length and bytes

#include "platform/dos/dos.h"
#include "platform/dos/environment.h"
#include "platform/dos/trap.h"

extern "C" void probe_hook();
extern "C" dos::FarPtr probe_previous;
extern "C" char stack_top[];

void dos::undo_before_trap_exit() { remove_trap(); }

namespace {

void out(const char* text, size_t size) { dos::write(dos::kStdout, text, size); }

size_t length(const char* text) {
    size_t size = 0;
    while (text[size] != '\0') ++size;
    return size;
}

void out(const char* text) { out(text, length(text)); }

void out_number(unsigned value) {
    char digits[6];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) out(&digits[--count], 1);
}

bool starts_with(const char* text, size_t size, const char* word) {
    const size_t word_size = length(word);
    return size >= word_size && (size == word_size || text[word_size] == ' ') &&
           __builtin_memcmp(text, word, word_size) == 0;
}

unsigned number(const char* text, size_t size) {
    unsigned value = 0;
    for (size_t i = 0; i < size && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    return value;
}

// Runs "PROGRAM ARGS" with ARGS as its command tail.
void run_one(const char* command, size_t size) {
    while (size > 0 && command[0] == ' ') ++command, --size;
    char program[64];
    size_t at = 0;
    while (at < size && command[at] != ' ' && at + 1 < sizeof program) {
        program[at] = command[at];
        ++at;
    }
    program[at] = '\0';
    char tail[128];
    size_t tail_size = 0;
    for (; at < size && tail_size < 125; ++at) tail[1 + tail_size++] = command[at];
    tail[0] = static_cast<char>(tail_size);
    tail[1 + tail_size] = '\r';
    uint16_t code = 0;
    const bool ran = dos::exec(program, dos::far(tail), code);
    out("menu: ");
    out(program);
    if (ran) {
        out(" ended with ");
        out_number(code);
    } else {
        out(" did not run");
    }
    out("\r\n");
}

void run_each(const char* commands, size_t size) {
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || commands[i] == ';') {
            run_one(commands + start, i - start);
            start = i + 1;
        }
    }
}

// What this program could use: its own block and the largest free one.
void memory(unsigned wanted) {
    dos::Registers r{0x4800, 0xFFFF, 0, 0, 0, 0, dos::data_segment(), dos::data_segment(), 0};
    dos_int21(&r);
    uint16_t own;
    dos::copy_from(&own, dos::FarPtr{3, static_cast<uint16_t>(dos::current_psp() - 1)}, 2);
    const unsigned kilobytes = (static_cast<uint32_t>(r.bx) + own) / 64;
    if (kilobytes >= wanted) {
        out("at least ");
        out_number(wanted);
        out(" KB of memory\r\n");
    } else {
        out("only ");
        out_number(kilobytes);
        out(" KB of memory\r\n");
    }
}

// Each level a launcher that starts this program again, as nested menus would.
uint8_t nest(const char* text, size_t size) {
    while (size > 0 && text[0] == ' ') ++text, --size;
    const unsigned levels = number(text, size);
    if (levels == 0) {
        out("nested\r\n");
        return 0;
    }
    while (size > 0 && text[0] >= '0' && text[0] <= '9') ++text, --size;
    while (size > 0 && text[0] == ' ') ++text, --size;
    char program[64];
    size_t at = 0;
    while (at < size && text[at] != ' ' && at + 1 < sizeof program) program[at] = text[at], ++at;
    program[at] = '\0';
    char tail[128];
    size_t tail_size = 0;
    const char word[] = " nest ";
    for (size_t i = 0; word[i] != '\0'; ++i) tail[1 + tail_size++] = word[i];
    char digits[6];
    size_t count = 0;
    for (unsigned left = levels - 1; count == 0 || left != 0; left /= 10)
        digits[count++] = static_cast<char>('0' + left % 10);
    while (count > 0) tail[1 + tail_size++] = digits[--count];
    tail[1 + tail_size++] = ' ';
    for (size_t i = 0; i < at; ++i) tail[1 + tail_size++] = program[i];
    tail[0] = static_cast<char>(tail_size);
    tail[1 + tail_size] = '\r';
    uint16_t code = 0;
    if (!dos::exec(program, dos::far(tail), code)) {
        out("did not run\r\n");
        return 1;
    }
    return static_cast<uint8_t>(code);
}

void hold(unsigned kilobytes, const char* command, size_t size) {
    while (size > 0 && command[0] >= '0' && command[0] <= '9') ++command, --size;
    uint16_t block;
    if (!dos::allocate(static_cast<uint16_t>(kilobytes * 64), block)) {
        out("cannot hold that much\r\n");
        return;
    }
    run_one(command, size);
    dos::release(block);
}

void scribble() {
    dos::Registers r{0x4800, 0xFFFF, 0, 0, 0, 0, dos::data_segment(), dos::data_segment(), 0};
    dos_int21(&r);
    uint16_t block;
    const uint16_t paragraphs = r.bx;
    if (!dos::allocate(paragraphs, block)) return;
    char invalid[256];
    __builtin_memset(invalid, 0xFF, sizeof invalid);
    for (uint16_t at = 0; at < paragraphs; at = static_cast<uint16_t>(at + 16))
        dos::copy_to(dos::FarPtr{0, static_cast<uint16_t>(block + at)}, invalid, sizeof invalid);
    dos::release(block);
    out("scribbled\r\n");
}

void where() {
    char path[128];
    if (!dos::program_path(dos::environment_of(dos::current_psp()), path, sizeof path)) return;
    size_t folder = 0;
    for (size_t i = 0; path[i] != '\0'; ++i)
        if (path[i] == '\\') folder = i + 1;
    out("started from ");
    out(path, folder);
    out("\r\n");
}

void change_folder(const char* text, size_t size) {
    while (size > 0 && text[0] == ' ') ++text, --size;
    const uint16_t ds = dos::data_segment();
    if (size >= 2 && text[1] == ':') {
        const uint16_t drive = static_cast<uint16_t>((text[0] | 0x20) - 'a');
        dos::Registers r{0x0E00, 0, 0, drive, 0, 0, ds, ds, 0};
        dos_int21(&r);
        text += 2;
        size -= 2;
    }
    if (size > 0) {
        char folder[64];
        if (size >= sizeof folder) return out("folder name too long\r\n");
        __builtin_memcpy(folder, text, size);
        folder[size] = '\0';
        dos::Registers r{0x3B00, 0, 0, dos::far(folder).offset, 0, 0, ds, ds, 0};
        dos_int21(&r);
        if (r.carry) return out("no such folder\r\n");
    }
    out("changed folder\r\n");
}

bool answers(uint8_t id) {
    dos::Registers r{
        static_cast<uint16_t>(id << 8), 0, 0, 0, 0, 0, dos::data_segment(), dos::data_segment(), 0};
    dos_int2f(&r);
    return (r.ax & 0xFF) == 0xFF;
}

void hooks() {
    out(answers(0xD7) ? "D7 answers\r\n" : "D7 does not answer\r\n");
    out(answers(0xD8) ? "D8 answers\r\n" : "D8 does not answer\r\n");
}

[[noreturn]] void hook() {
    probe_previous = dos::vector(0x2F);
    dos::set_vector(0x2F, dos::far(reinterpret_cast<const void*>(&probe_hook)));
    dos::remove_trap();
    out("hooked D8\r\n");
    // Keeps the PSP and the whole image, stack included.
    const uint16_t paragraphs =
        static_cast<uint16_t>((reinterpret_cast<uintptr_t>(stack_top) + 15) / 16);
    dos::Registers r{0x3100, 0, 0, paragraphs, 0, 0, dos::data_segment(), dos::data_segment(), 0};
    dos_int21(&r);
    __builtin_unreachable();
}

void show_tail(const char* tail, size_t size) {
    out("tail ");
    out_number(static_cast<unsigned>(size));
    out(": [");
    out(tail, size);
    out("]\r\n");
}

}  // namespace

extern "C" int dos_main() {
    dos::install_trap();
    char tail[dos::kTailRoom];
    const size_t size = dos::command_tail(dos::current_psp(), tail);
    const char* text = tail;
    size_t left = size;
    while (left > 0 && text[0] == ' ') ++text, --left;
    if (starts_with(text, left, "run")) {
        run_each(text + 3, left - 3);
    } else if (starts_with(text, left, "hold")) {
        hold(number(text + 5, left > 5 ? left - 5 : 0), text + 5, left > 5 ? left - 5 : 0);
    } else if (starts_with(text, left, "nest")) {
        const uint8_t code = nest(text + 4, left - 4);
        dos::remove_trap();
        return code;
    } else if (starts_with(text, left, "memory")) {
        memory(number(text + 7, left > 7 ? left - 7 : 0));
    } else if (starts_with(text, left, "scribble")) {
        scribble();
    } else if (starts_with(text, left, "where")) {
        where();
    } else if (starts_with(text, left, "chdir")) {
        change_folder(text + 5, left - 5);
    } else if (starts_with(text, left, "hooks")) {
        hooks();
    } else if (starts_with(text, left, "hook")) {
        hook();
    } else {
        show_tail(tail, size);
    }
    dos::remove_trap();
    return 0;
}
