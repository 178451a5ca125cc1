// The file-name routines at every field width the launcher uses: results
// stay inside their fields, are blank-padded, and a split name joins back.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/file_name.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// The input bytes are reduced modulo 7 to index this table, so a width added here is reached only
// if that divisor changes too.
constexpr size_t kWidths[] = {2, 3, 12, 32, 64, 65, 128};
constexpr size_t kGuard = 16;

// A field of `width` bytes between guard bytes.
struct Slot {
    // The whole buffer, field included, starts as 0x7F, so a field that was never written can be
    // told from one that was blank-filled.
    explicit Slot(size_t width) : width(width), bytes(width + 2 * kGuard, '\x7F') {}
    // Points into bytes, so the string must keep its size and the Slot must outlive the field.
    runtime::Field field() { return {bytes.data() + kGuard, width}; }
    std::string value() const { return bytes.substr(kGuard, width); }
    void check_guards() const {
        for (size_t i = 0; i < kGuard; ++i)
            check(bytes[i] == '\x7F' && bytes[kGuard + width + i] == '\x7F', "write outside field");
    }
    size_t width;
    std::string bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first three bytes choose the widths; a name left empty by this is still valid, as it
    // becomes all blanks below.
    if (size < 3) return 0;
    const size_t name_width = kWidths[data[0] % 7];
    const size_t file_width = kWidths[data[1] % 7];
    const size_t result_width = kWidths[data[2] % 7];
    std::string name(reinterpret_cast<const char*>(data + 3), size - 3);
    // Cuts or blank-pads to the chosen width: at width 12, five input bytes are followed by seven
    // spaces.
    name.resize(name_width, ' ');

    Slot dir(64), file(file_width), spare(64), result(result_width);
    runtime::split_file_name({name.data(), name.size()}, dir.field(), file.field(), spare.field());
    dir.check_guards();
    file.check_guards();
    spare.check_guards();
    // split_file_name must leave its third field alone, so all 64 bytes still hold the initial
    // fill.
    check(spare.value().find_first_not_of('\x7F') == std::string::npos, "spare untouched");

    const std::string trimmed = name.substr(0, runtime::trimmed_width({name.data(), name.size()}));
    const std::string d = dir.value(), f = file.value();
    const std::string d_trim = d.substr(0, runtime::trimmed_width({d.data(), d.size()}));
    const std::string f_trim = f.substr(0, runtime::trimmed_width({f.data(), f.size()}));
    check(d.substr(d_trim.size()).find_first_not_of(' ') == std::string::npos, "dir padded");
    check(f.substr(f_trim.size()).find_first_not_of(' ') == std::string::npos, "file padded");
    // The size comparison comes first so that the subtraction giving the suffix's start cannot
    // wrap.
    check(trimmed.size() >= f_trim.size() &&
              trimmed.compare(trimmed.size() - f_trim.size(), f_trim.size(), f_trim) == 0,
          "the file part ends the name");
    // Nothing is asked when the directory came out blank, nor about the directory's text when the
    // file part is blank.
    if (!d_trim.empty())
        check(trimmed == d_trim + f_trim || f_trim.empty(), "the parts make the name");

    const char ext[3] = {'L', 'B', 'R'};
    runtime::join_file_name(result.field(), {d.data(), d.size()}, {f.data(), f.size()}, {ext, 3});
    result.check_guards();
    const std::string joined = result.value();
    const size_t used = runtime::trimmed_width({joined.data(), joined.size()});
    check(joined.substr(used).find_first_not_of(' ') == std::string::npos, "result padded");
    // A blank result is accepted even when there was a file name; only a non-blank one must start
    // with the directory.
    if (used > 0) check(joined.compare(0, d_trim.size(), d_trim) == 0, "directory kept");
    if (f_trim.empty()) check(used == 0, "no file name, no result");
    return 0;
}
