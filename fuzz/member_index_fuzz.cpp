// A member index saved in the member cache, read back over any bytes: it is
// refused, or it is an index that, saved again, gives the same bytes; the
// reader never reads outside them. The first 4 bytes are the library's size.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/posix/loading/member_index.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint64_t library_size = 0;
    for (int i = 3; i >= 0; --i) library_size = library_size << 8 | data[i];
    const size_t saved_size = size - 4;
    // An exact-size copy, so that any read past its end is caught.
    auto* bytes = static_cast<uint8_t*>(std::malloc(saved_size == 0 ? 1 : saved_size));
    std::memcpy(bytes, data + 4, saved_size);
    coblib::MemberIndex index;
    if (!index.load(bytes, saved_size, library_size)) return 0;
    std::vector<uint8_t> again(index.saved_size());
    index.save(library_size, again.data());
    check(again.size() == saved_size && std::memcmp(again.data(), data + 4, saved_size) == 0,
          "saved again, the same bytes");
    index.release();
    return 0;
}
