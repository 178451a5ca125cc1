#include "platform/dos/dos.h"

namespace dos {
namespace {

Registers call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    const uint16_t ds = data_segment();
    Registers r{ax, bx, cx, dx, 0, 0, ds, ds, 0};
    dos_int21(&r);
    return r;
}

// Holds only for data inside the program's own 64 KB segment; stack buffers count, as SS equals
// DS.
uint16_t offset_of(const void* near_data) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(near_data));
}

}  // namespace

uint16_t data_segment() {
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

FarPtr far(const void* near_data) { return FarPtr{offset_of(near_data), data_segment()}; }

void copy_from(void* to, FarPtr from, size_t count) {
    uint32_t source = from.offset;
    // DS points at the source segment for the copy alone and must be back before compiled code
    // touches data again. The move advances its registers, hence the in-out operands, and the
    // memory clobber makes the compiler reload what was overwritten.
    asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\trep movsb\n\tpopw %%ds"
                 : "+S"(source), "+D"(to), "+c"(count)
                 : "r"(from.segment)
                 : "memory");
}

void copy_to(FarPtr to, const void* from, size_t count) {
    uint32_t target = to.offset;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsb\n\tpopw %%es"
                 : "+S"(from), "+D"(target), "+c"(count)
                 : "r"(to.segment)
                 : "memory");
}

size_t command_tail(uint16_t psp, char (&text)[kTailRoom]) {
    unsigned char length;
    copy_from(&length, FarPtr{0x80, psp}, 1);
    // The length byte can say up to 255; the cap ends the copy at 0x81 + 127 = 0x100, the end of
    // the PSP. No NUL is added, so callers need the returned size.
    const size_t size = length < kTailRoom ? length : kTailRoom;
    copy_from(text, FarPtr{0x81, psp}, size);
    return size;
}

bool write(uint16_t handle, const char* bytes, size_t count) {
    const Registers r = call(0x4000, handle, static_cast<uint16_t>(count), offset_of(bytes));
    // On a full disk DOS writes fewer bytes without setting carry, so the count is compared too.
    return !r.carry && r.ax == count;
}

bool open_read(const char* path, uint16_t& handle) {
    const Registers r = call(0x3D00, 0, 0, offset_of(path));
    handle = r.ax;
    return !r.carry;
}

bool read_far(uint16_t handle, FarPtr to, uint16_t count, uint16_t& done) {
    // DOS reads to DS:DX, so DS must be the target's segment, which call() cannot give. At the end
    // of the file the read succeeds with a smaller count, down to 0, so success alone does not
    // mean a full buffer.
    Registers r{0x3F00, handle, count, to.offset, 0, 0, to.segment, data_segment(), 0};
    dos_int21(&r);
    done = r.ax;
    return !r.carry;
}

bool read(uint16_t handle, void* to, uint16_t count, uint16_t& done) {
    return read_far(handle, far(to), count, done);
}

bool seek(uint16_t handle, uint32_t offset) {
    const Registers r =
        call(0x4200, handle, static_cast<uint16_t>(offset >> 16), static_cast<uint16_t>(offset));
    return !r.carry;
}

bool size_of(uint16_t handle, uint32_t& size) {
    const Registers r = call(0x4202, handle);
    size = static_cast<uint32_t>(r.dx) << 16 | r.ax;
    return !r.carry;
}

void close(uint16_t handle) { call(0x3E00, handle); }

bool exists(const char* path) { return !call(0x4300, 0, 0, offset_of(path)).carry; }

bool is_regular_file(const char* path) {
    constexpr uint16_t kDirectory = 0x10, kVolume = 0x08;
    const Registers r = call(0x4300, 0, 0, offset_of(path));
    return !r.carry && (r.cx & (kDirectory | kVolume)) == 0;
}

bool is_directory(const char* path) {
    constexpr uint16_t kDirectory = 0x10;
    const Registers r = call(0x4300, 0, 0, offset_of(path));
    return !r.carry && (r.cx & kDirectory) != 0;
}

bool create_new(const char* path, uint16_t& handle, uint16_t& error) {
    // Function 5Bh tests for the name and creates the file in one call; 3Ch would empty an
    // existing file instead.
    const Registers r = call(0x5B00, 0, 0, offset_of(path));
    handle = r.ax;
    error = r.carry ? r.ax : 0;
    return !r.carry;
}

void remove(const char* path) { call(0x4100, 0, 0, offset_of(path)); }

bool full_path(const char* path, char (&full)[128]) {
    Registers r{0x6000,         0, 0, 0, offset_of(path), offset_of(full), data_segment(),
                data_segment(), 0};
    dos_int21(&r);
    return !r.carry;
}

// DOS closes `onto` first if it is open, so a caller that wants it back must keep a copy from
// duplicate().
bool duplicate_onto(uint16_t handle, uint16_t onto) { return !call(0x4600, handle, onto).carry; }

bool duplicate(uint16_t handle, uint16_t& copy) {
    const Registers r = call(0x4500, handle);
    copy = r.ax;
    return !r.carry;
}

bool allocate(uint16_t paragraphs, uint16_t& segment) {
    const Registers r = call(0x4800, paragraphs);
    segment = r.ax;
    return !r.carry;
}

void release(uint16_t segment) {
    // DOS takes the block to free from ES, where call() would pass the program's own segment.
    Registers r{0x4900, 0, 0, 0, 0, 0, data_segment(), segment, 0};
    dos_int21(&r);
}

uint16_t current_psp() { return call(0x6200).bx; }

FarPtr vector(uint8_t number) {
    const Registers r = call(static_cast<uint16_t>(0x3500 | number));
    return FarPtr{r.bx, r.es};
}

void set_vector(uint8_t number, FarPtr handler) {
    Registers r{static_cast<uint16_t>(0x2500 | number),
                0,
                0,
                handler.offset,
                0,
                0,
                handler.segment,
                data_segment(),
                0};
    dos_int21(&r);
}

bool exec(const char* path, FarPtr tail, uint16_t& result) {
    const uint16_t psp = current_psp();
    // Environment of the parent; the FCBs of this program's own PSP.
    const uint16_t block[7] = {0, tail.offset, tail.segment, 0x5C, psp, 0x6C, psp};
    Registers r{0x4B00,         offset_of(block), 0, offset_of(path), 0, 0,
                data_segment(), data_segment(),   0};
    dos_int21(&r);
    if (r.carry) {
        result = r.ax;
        return false;
    }
    result = call(0x4D00).ax & 0xFF;
    return true;
}

void terminate(uint8_t code) {
    call(static_cast<uint16_t>(0x4C00 | code));
    __builtin_unreachable();
}

void end_process(uint16_t status) { terminate(status > 255 ? 255 : static_cast<uint8_t>(status)); }

uint16_t call_far(FarPtr entry, FarPtr argument) {
    return dos_call_far(entry.offset, entry.segment, argument.offset, argument.segment);
}

uint32_t stack_pointer() {
    uint32_t esp;
    asm volatile("movl %%esp, %0" : "=r"(esp));
    return esp;
}

}  // namespace dos
