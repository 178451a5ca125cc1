#pragma once
// Texts at the width of the field that holds them.

#include <cstddef>
#include <string>

namespace testing_support {

// `text` padded with spaces to `width`, or cut to it.
std::string pad(const std::string& text, size_t width);

}  // namespace testing_support
