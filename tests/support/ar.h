#pragma once
// `ar` archives built byte by byte, as `ar rc` writes them, so that a test
// can get any field wrong.

#include <string>

namespace testing_support::ar {

inline const std::string magic = "!<arch>\n";

// A member header's fields as text; each is blank-padded to its width.
struct Header {
    std::string name;
    std::string date = "0";
    std::string uid = "0";
    std::string gid = "0";
    std::string mode = "644";
    std::string size = "0";
    std::string end = "`\n";
};

// The 60 bytes of a member header (more or fewer when a field is too long).
std::string header(const Header& fields);
std::string header(const std::string& name, const std::string& size);

// A member whose header holds `name` (e.g. "A.GNT/", or "//" for the
// long-name table) and its size, then `data` and the pad byte that keeps the
// next header at an even offset.
std::string member(const std::string& name, const std::string& data);

}  // namespace testing_support::ar
