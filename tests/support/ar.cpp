/*
 * Joins header fields padded to 16, 12, 6, 6, 8 and 10 characters with a two-character end mark,
 * 60 in all; the size counts the data without its pad byte.
 */
#include "tests/support/ar.h"

#include "tests/support/fields.h"

namespace testing_support::ar {

std::string header(const Header& fields) {
    return pad(fields.name, 16) + pad(fields.date, 12) + pad(fields.uid, 6) + pad(fields.gid, 6) +
           pad(fields.mode, 8) + pad(fields.size, 10) + fields.end;
}

std::string header(const std::string& name, const std::string& size) {
    Header fields;
    fields.name = name;
    fields.size = size;
    return header(fields);
}

std::string member(const std::string& name, const std::string& data) {
    return header(name, std::to_string(data.size())) + data + (data.size() % 2 == 1 ? "\n" : "");
}

}  // namespace testing_support::ar
