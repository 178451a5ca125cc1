/*
 * Builds archive members as text by joining padded header fields, data and padding.
 */
#include "tests/support/ar.h"

#include "tests/support/fields.h"

namespace testing_support::ar {

std::string header(const Header& h) {
    return pad(h.name, 16) + pad(h.date, 12) + pad(h.uid, 6) + pad(h.gid, 6) + pad(h.mode, 8) +
           pad(h.size, 10) + h.end;
}

std::string header(const std::string& name, const std::string& size) {
    Header fields;
    fields.name = name;
    fields.size = size;
    return header(fields);
}

std::string member(const std::string& name, const std::string& data) {
    // The size field leaves out the pad byte: 3 bytes of data give size 3, then one newline.
    return header(name, std::to_string(data.size())) + data + (data.size() % 2 == 1 ? "\n" : "");
}

}  // namespace testing_support::ar
