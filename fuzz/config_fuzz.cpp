// The configuration reader over any bytes: the name it gives lies inside the
// text, fits the program field and is a clean name; the reader never reads
// outside the text; and read a piece at a time, as from a file, it gives the
// same answer. The scan for a tag's libraries gives usable names only, and
// the same ones whatever pieces it is fed.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/config.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// The libraries a scan reports, each "NAME@LINE" or "outcome@LINE"; with
// `resumed`, read from where a scan for the program met the tag's section.
std::string libraries_of(const std::vector<char>& tag, const std::vector<char>& text, size_t piece,
                         bool resumed = false) {
    std::string told;
    tools::ConfigScan scan(tag.data(), tag.size());
    scan.report_libraries(
        [](void* context, tools::LibraryOutcome outcome, const char* name, size_t size,
           uint32_t line) {
            if (outcome == tools::LibraryOutcome::library_found) {
                check(size > 0 && size <= tools::program_width, "a library's name fits");
                for (size_t i = 0; i < size; ++i) {
                    const unsigned char c = static_cast<unsigned char>(name[i]);
                    check(c > 32 && c < 127, "a library's name holds printable bytes only");
                }
                check(size >= 4 && name[size - 4] == '.', "a library's name has an extension");
            }
            auto& into = *static_cast<std::string*>(context);
            into += outcome == tools::LibraryOutcome::library_found ? std::string(name, size)
                                                                    : tools::describe(outcome);
            into += "@" + std::to_string(line) + "\n";
        },
        &told);
    size_t from = 0;
    if (resumed) {
        tools::ConfigScan program(tag.data(), tag.size());
        program.feed(text.data(), text.size());
        program.finish();
        if (!scan.start_at_section_of(program)) {
            scan.finish();
            return told;
        }
        from = scan.section_offset();
    }
    for (size_t at = from; at < text.size(); at += piece) {
        const std::vector<char> part(text.begin() + at,
                                     text.begin() + at + std::min(piece, text.size() - at));
        if (scan.feed(part.data(), part.size())) break;
    }
    scan.finish();
    return told;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t tag_size = data[0] % 40 < size - 1 ? data[0] % 40 : size - 1;
    // Exact-size copies, so that any read past either end is caught.
    const std::vector<char> tag(data + 1, data + 1 + tag_size);
    const std::vector<char> text(data + 1 + tag_size, data + size);
    const tools::ConfigLookup found =
        tools::find_initial_program(text.data(), text.size(), tag.data(), tag.size());
    check(tools::describe(found.outcome) != nullptr, "every outcome has a description");
    tools::ConfigScan scan(tag.data(), tag.size());
    const size_t piece = size % 7 + 1;
    for (size_t at = 0; at < text.size(); at += piece) {
        const std::vector<char> part(text.begin() + at,
                                     text.begin() + at + std::min(piece, text.size() - at));
        if (scan.feed(part.data(), part.size())) break;
    }
    const tools::ConfigLookup pieced = scan.finish();
    check(pieced.outcome == found.outcome && pieced.line == found.line &&
              pieced.name_size == found.name_size &&
              (found.name_size == 0 || std::memcmp(pieced.name, found.name, found.name_size) == 0),
          "read in pieces, the same answer");
    check(libraries_of(tag, text, text.size() + 1) == libraries_of(tag, text, piece),
          "the libraries, read in pieces, the same");
    check(libraries_of(tag, text, piece, true) == libraries_of(tag, text, piece),
          "the libraries, read from the tag's section on, the same");
    if (found.outcome != tools::ConfigOutcome::program_found) return 0;
    check(found.line > 0, "a found program has its line");
    check(found.name >= text.data() && found.name + found.name_size <= text.data() + text.size(),
          "the name lies inside the text");
    check(found.name_size > 0 && found.name_size <= tools::program_width, "the name fits");
    for (size_t i = 0; i < found.name_size; ++i) {
        const unsigned char c = static_cast<unsigned char>(found.name[i]);
        check(c > 32 && c < 127, "the name holds printable bytes only");
    }
    return 0;
}
